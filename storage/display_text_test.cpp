#include "storage/display_text.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace zelvo {
namespace {

using namespace std::string_view_literals;

// The five bytes Windows-1252 leaves undefined.
bool Undefined(unsigned byte) {
  return byte == 0x81 || byte == 0x8D || byte == 0x8F || byte == 0x90 || byte == 0x9D;
}

TEST(Windows1252CodePoint, MapsEveryByteRange) {
  struct Case {
    unsigned char byte;
    char32_t code_point;
  };
  const Case cases[] = {
      {0x00, 0x0000}, {0x1B, 0x001B}, {0x41, 0x0041}, {0x7F, 0x007F}, {0x80, 0x20AC},
      {0x81, 0x0081}, {0x82, 0x201A}, {0x8D, 0x008D}, {0x8E, 0x017D}, {0x8F, 0x008F},
      {0x90, 0x0090}, {0x91, 0x2018}, {0x99, 0x2122}, {0x9D, 0x009D}, {0x9F, 0x0178},
      {0xA0, 0x00A0}, {0xE9, 0x00E9}, {0xFF, 0x00FF},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Windows1252CodePoint(c.byte), c.code_point) << "byte " << unsigned{c.byte};
  }
}

TEST(Windows1252ToUtf8, KeepsUndefinedBytesAsTheirControlsAndNulBytes) {
  EXPECT_EQ(Windows1252ToUtf8("\x81\x8D\x8F\x90\x9D"sv), "\u0081\u008D\u008F\u0090\u009D");
  EXPECT_EQ(Windows1252ToUtf8("a\0b"sv), "a\0b"sv);
}

TEST(DisplayText, EscapesControlAndUndefinedBytesAndDecodesTheRest) {
  struct Case {
    std::string_view bytes;
    std::string_view shown;
  };
  const Case cases[] = {
      {""sv, ""sv},
      {"Harbour Lights"sv, "Harbour Lights"sv},
      {"\x1B[2J"sv, "\\x1B[2J"sv},  // would clear the screen
      {"one\ntwo\r"sv, "one\\x0Atwo\\x0D"sv},
      {"a\0b"sv, "a\\x00b"sv},
      {"\x01\x1F \x7F"sv, "\\x01\\x1F \\x7F"sv},
      {"\x81\x8D\x8F\x90\x9D"sv, "\\x81\\x8D\\x8F\\x90\\x9D"sv},
      {"\x80\x82\x9F"sv, "€‚Ÿ"sv},
      {"\xA0\xA3\xC4\xE9\xFF"sv, "\u00A0£Äéÿ"sv},
      {"'\xE9t\xE9' is not"sv, "'été' is not"sv},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DisplayText(c.bytes), c.shown) << c.shown;
  }
}

TEST(DisplayText, EscapesExactlyTheControlsOfEveryByte) {
  for (unsigned byte = 0; byte < 256; ++byte) {
    const char b = static_cast<char>(byte);
    const bool escaped = byte < 0x20 || byte == 0x7F || Undefined(byte);
    const std::string shown = DisplayText(std::string_view(&b, 1));
    EXPECT_EQ(shown.rfind("\\x", 0) == 0, escaped) << "byte " << byte << ": " << shown;
    if (!escaped) {
      EXPECT_EQ(shown, Windows1252ToUtf8(std::string_view(&b, 1))) << byte;
    }
  }
}

TEST(EscapeControls, EscapesControlsAndInvalidBytesOnly) {
  struct Case {
    std::string_view utf8;
    std::string_view shown;
  };
  const Case cases[] = {
      {""sv, ""sv},
      {"music/Café.alb"sv, "music/Café.alb"sv},
      {"\x1B[2J"sv, "\\x1B[2J"sv},
      {"a\nb"sv, "a\\x0Ab"sv},
      {"a\0b"sv, "a\\x00b"sv},
      {"\x7F"sv, "\\x7F"sv},
      {"\u0080|\u0085|\u009B|\u009F"sv, "\\x80|\\x85|\\x9B|\\x9F"sv},  // C1, CSI among them
      {"\u00A0é€"sv, "\u00A0é€"sv},
      {"\xF0\x9F\x8E\xB5 tune"sv, "\xF0\x9F\x8E\xB5 tune"sv},  // four bytes, U+1F3B5
      {"\xF4\x8F\xBF\xBF"sv, "\xF4\x8F\xBF\xBF"sv},            // U+10FFFF, the last
      {"caf\xE9"sv, "caf\\xE9"sv},                             // Windows-1252, not UTF-8
      {"\x80 \xBF \xFF \xFE"sv, "\\x80 \\xBF \\xFF \\xFE"sv},
      {"\xC0\x8A"sv, "\\xC0\\x8A"sv},                    // an overlong LF
      {"\xE0\x80\x9B"sv, "\\xE0\\x80\\x9B"sv},           // an overlong ESC
      {"\xED\xA0\x80"sv, "\\xED\\xA0\\x80"sv},           // a surrogate
      {"\xF4\x90\x80\x80"sv, "\\xF4\\x90\\x80\\x80"sv},  // past U+10FFFF
      {"\xE2\x82"sv, "\\xE2\\x82"sv},                    // cut short at the end
      {"\xF0\x9F\x8E!"sv, "\\xF0\\x9F\\x8E!"sv},         // cut short before ASCII
      {"\xC2\xC2\xA0"sv, "\\xC2\u00A0"sv},               // a lead byte without its tail
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EscapeControls(c.utf8), c.shown) << c.shown;
  }
}

// Whatever goes in, nothing that a terminal acts on comes out.
TEST(EscapeControls, LeavesNoControlByteInAnyTwoByteInput) {
  for (unsigned first = 0; first < 256; ++first) {
    for (unsigned second = 0; second < 256; ++second) {
      const char in[2] = {static_cast<char>(first), static_cast<char>(second)};
      const std::string shown = EscapeControls(std::string_view(in, 2));
      for (std::size_t i = 0; i < shown.size(); ++i) {
        auto u = static_cast<unsigned char>(shown[i]);
        ASSERT_FALSE(u < 0x20 || u == 0x7F) << first << " " << second;
        // A C1 control in UTF-8 is C2 80..C2 9F.
        ASSERT_FALSE(u == 0xC2 && i + 1 < shown.size() &&
                     static_cast<unsigned char>(shown[i + 1]) <= 0x9F)
            << first << " " << second;
      }
    }
  }
}

// Columns as a terminal draws them, in any locale: wide characters take
// two, marks none, a byte of no character one; a tail never starts inside
// a character or with a mark.
TEST(DisplayColumns, CountsWideCharactersTwiceAndMarksNotAtAll) {
  struct Case {
    std::string_view text;
    std::size_t columns;
  };
  const Case cases[] = {
      {"", 0},
      {"music.alb", 9},
      {"caf\xC3\xA9", 4},               // café, precomposed
      {"cafe\xCC\x81", 4},              // e and a combining acute
      {"\xE9\x9F\xB3\xE6\xA5\xBD", 4},  // 音楽
      {"\xED\x95\x9C\xEA\xB5\xAD", 4},  // 한국
      {"\xEF\xBC\xA1", 2},              // fullwidth A
      {"\xF0\x9F\x8E\xB5", 2},          // a musical note emoji
      {"\xF0\xA0\x80\x80", 2},          // an ideograph past the BMP
      {"a\xE2\x80\x8B"
       "b",
       2},               // a zero-width space
      {"\xFF\xFEx", 3},  // bytes of no character
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DisplayColumns(c.text), c.columns) << c.text;
  }
  struct Tail {
    std::string_view text;
    std::size_t columns;
    std::string_view tail;
  };
  const Tail tails[] = {
      {"/music/\xE9\x9F\xB3\xE6\xA5\xBD.alb", 6, "\xE6\xA5\xBD.alb"},  // 楽.alb
      {"/music/\xE9\x9F\xB3\xE6\xA5\xBD.alb", 5, ".alb"},              // not half of 楽
      {"cafe\xCC\x81", 1, "e\xCC\x81"},                                // the e with its mark
      {"abc", 10, "abc"},
      {"abc", 0, ""},
      {"x\xFF", 1, "\xFF"},
  };
  for (const Tail& t : tails) {
    EXPECT_EQ(DisplayTail(t.text, t.columns), t.tail) << t.text << " in " << t.columns;
    EXPECT_LE(DisplayColumns(DisplayTail(t.text, t.columns)), t.columns);
  }
}

}  // namespace
}  // namespace zelvo
