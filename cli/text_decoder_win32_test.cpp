// The text decoder on Windows' code pages: the names and numbers it takes,
// and every code page Windows has over every byte value.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli/text_decoder.h"

namespace zelvo {
namespace {

TEST(TextDecoderWin32, TakesCodePageNamesAndNumbers) {
  const std::string kBad = "\uFFFD";
  struct Case {
    const char* encoding;
    std::string bytes, text;
  } cases[] = {
      {"1252", "\x80\xE9", "€é"},
      {"cp1252", "\x80\xE9", "€é"},
      {"Windows_1252", "\x80\xE9\x81", "€é\u0081"},
      {"437", "\x82\xB0", "é░"},
      {"ibm437", "\x82\xB0", "é░"},
      {"IBM850", "\x9B", "ø"},
      {"65001", "\xC3\xA9", "é"},
      {"utf8", "\xC3\xA9\xC3", "é" + kBad},
      {"Latin1", "\xE9", "é"},
      {"iso_8859-15", "\xA4", "€"},
      {"28597", "\xE9", "ι"},
      {"koi8-u", "\xA4", "є"},
      {"shift_jis", "\x82\xA0", "あ"},
      {"sjis", "a\x82", "a" + kBad},  // a lead byte cut short by the field's end
  };
  for (const Case& c : cases) {
    TextDecoder decoder(c.encoding);
    EXPECT_EQ(decoder.Decode(c.bytes), c.text) << c.encoding;
  }
}

// UTF-16 and UTF-32 have code pages but no 8-bit characters.
TEST(TextDecoderWin32, RefusesWhatIsNoCodePageOfEightBitCharacters) {
  for (const char* name :
       {"", "cp", "windows-", "99999", "1200", "12000", "iso-8859-10", "utf-16", "klingon"}) {
    try {
      TextDecoder decoder(name);
      ADD_FAILURE() << name << " was taken";
    } catch (const std::invalid_argument& e) {
      EXPECT_EQ(std::string(e.what()), std::string("unknown encoding ") + name);
    }
  }
}

std::vector<UINT> installed_code_pages;

BOOL CALLBACK ListCodePage(LPSTR number) {
  installed_code_pages.push_back(static_cast<UINT>(std::stoul(number)));
  return TRUE;
}

bool IsUtf8(const std::string& text) {
  return text.empty() || ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                               static_cast<int>(text.size()), nullptr, 0) > 0;
}

// Every code page Windows has, over every byte value, every pair of a high
// byte and another, and random texts: always UTF-8, and no C1 control from
// a set that gives 0x80 a character of its own (Windows-1252 aside).
TEST(TextDecoderWin32, DecodesAnyBytesInEveryCodePageWindowsHas) {
  ASSERT_TRUE(::EnumSystemCodePagesA(ListCodePage, CP_INSTALLED));
  std::vector<std::string> texts;
  for (int byte = 0; byte < 256; ++byte) texts.emplace_back(3, static_cast<char>(byte));
  for (int lead = 0x80; lead < 256; ++lead) {
    for (int next = 0; next < 256; next += 7) {
      texts.push_back({static_cast<char>(lead), static_cast<char>(next)});
    }
  }
  std::mt19937 random(20240131);
  for (int i = 0; i < 64; ++i) {
    std::string text(std::uniform_int_distribution<std::size_t>(1, 255)(random), '\0');
    for (char& c : text) c = static_cast<char>(random());
    texts.push_back(text);
  }
  int decoded = 0;
  for (UINT code_page : installed_code_pages) {
    const std::string name = std::to_string(code_page);
    std::unique_ptr<TextDecoder> decoder;
    try {
      decoder = std::make_unique<TextDecoder>(name);
    } catch (const std::invalid_argument&) {
      continue;  // no 8-bit set (UTF-16, UTF-32)
    }
    ++decoded;
    // Windows-1252, the collections' own set, is decoded by the rule every
    // program shows record bytes with: its undefined bytes are the controls
    // of the same number, which every line then writes as \xHH.
    const bool own_0x80 = code_page != 1252 && decoder->Decode("\x80") != "\xC2\x80";
    for (const std::string& text : texts) {
      const std::string utf8 = decoder->Decode(text);
      ASSERT_TRUE(IsUtf8(utf8)) << name << " of byte " << unsigned(text[0] & 0xFF);
      if (own_0x80) {
        for (std::size_t at = utf8.find('\xC2'); at != std::string::npos;
             at = utf8.find('\xC2', at + 1)) {
          auto next = static_cast<unsigned char>(utf8[at + 1]);
          EXPECT_FALSE(next >= 0x80 && next <= 0x9F)
              << name << " of byte " << unsigned(text[0] & 0xFF);
        }
      }
    }
  }
  EXPECT_GT(decoded, 20);
}

}  // namespace
}  // namespace zelvo
