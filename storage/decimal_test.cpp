#include "storage/decimal.h"

#include <gtest/gtest.h>

#include <string>

#include "storage/errors.h"

namespace zelvo {
namespace {

TEST(TextToInteger, AcceptedTexts) {
  struct Case {
    std::string text;
    std::int32_t value;
  } cases[] = {
      {"0", 0},
      {"42", 42},
      {"  42", 42},
      {"+7", 7},
      {"-0", 0},
      {"007", 7},
      {"$1f", 31},
      {"$1F", 31},
      {"$FFFFFFFF", -1},
      {"$80000000", -2147483647 - 1},
      {"$0000000FFFFFFF", 268435455},
      {"2147483647", 2147483647},
      {"-2147483648", -2147483647 - 1},
      {"000000000002147483647", 2147483647},
      {std::string("12\0\0\0", 5), 12},
      {std::string("5\0junk", 6), 5},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TextToInteger(c.text), c.value) << "text: " << c.text;
  }
}

TEST(TextToInteger, RejectedTextsQuoteTheWholeText) {
  const std::string rejected[] = {
      "",     " ",    "+",      "-",  "$",           "+$1",     "-$1", "$-1",
      "12 ",  "1 2",  "0x1f",   "1e3", "2147483648", "-2147483649", "\t1", "1.0",
      "$100000000", "$FFFFFFFFF", "99999999999999999999", "abc", std::string("\0" "1", 2),
  };
  for (const std::string& text : rejected) {
    try {
      TextToInteger(text);
      ADD_FAILURE() << "accepted: " << text;
    } catch (const EConvertError& e) {
      EXPECT_EQ(e.Message(), "'" + text + "' is not a valid integer value");
    }
  }
}

TEST(TextToInteger, EmptyTextMessage) {
  EXPECT_THROW(
      {
        try {
          TextToInteger("");
        } catch (const Exception& e) {
          EXPECT_STREQ(e.what(), "'' is not a valid integer value");
          throw;
        }
      },
      EConvertError);
}

TEST(IntegerToText, PlainSignedDecimal) {
  EXPECT_EQ(IntegerToText(-5), "-5");
  EXPECT_EQ(IntegerToText(0), "0");
  EXPECT_EQ(IntegerToText(9999), "9999");
  EXPECT_EQ(IntegerToText(-2147483647 - 1), "-2147483648");
  for (std::int32_t v : {0, 1, -1, 123456, -2147483647 - 1, 2147483647}) {
    EXPECT_EQ(TextToInteger(IntegerToText(v)), v);
  }
}

TEST(BareFileName, TakesWhatFollowsTheLastSeparator) {
  struct Case {
    std::string path, expected;
  } cases[] = {
      {"C:\\music\\old\\music.alb", "music.alb"},
      {"C:\\a:b\\c:d.alb", "d.alb"},
      {"a\\b:c", "c"},
      {"music.alb", "music.alb"},
      {"/home/x/music.alb", "/home/x/music.alb"},  // "/" is no separator
      {"", ""},
      {"C:", ""},
      {"dir\\", ""},
      {std::string(300, 'n'), std::string(255, 'n')},
  };
  for (const Case& c : cases) EXPECT_EQ(BareFileName(c.path), c.expected) << c.path;
}

TEST(PathFileName, LastComponentOfThisSystemsPaths) {
  EXPECT_EQ(PathFileName("/home/x/music.alb"), "music.alb");
  EXPECT_EQ(PathFileName("music.alb"), "music.alb");
  EXPECT_EQ(PathFileName("a:b\\c.alb"), "a:b\\c.alb");
  EXPECT_EQ(PathFileName("dir/"), "");
  EXPECT_EQ(PathFileName("d/" + std::string(300, 'n')), std::string(255, 'n'));
  EXPECT_EQ(PathFolder("/home/x/music.alb"), "/home/x");
  EXPECT_EQ(PathFolder("/music.alb"), "/");
  EXPECT_EQ(PathFolder("music.alb"), "");
}

TEST(EqualIgnoringAsciiCase, OnlyAsciiLettersFold) {
  EXPECT_TRUE(EqualIgnoringAsciiCase("MUSIC.NDX", "music.ndx"));
  EXPECT_TRUE(EqualIgnoringAsciiCase("", ""));
  EXPECT_FALSE(EqualIgnoringAsciiCase("music.ndx", "music.nd"));
  EXPECT_FALSE(EqualIgnoringAsciiCase("\xC9T\xC9", "\xE9t\xE9"));  // Windows-1252 letters stay
  EXPECT_FALSE(EqualIgnoringAsciiCase("[", "{"));  // 0x5B and 0x7B are no letters
}

TEST(IoErrorMessage, CodesAndTheirMessages) {
  struct Case {
    std::int32_t code;
    const char* message;
  } cases[] = {
      {2, "File not found"},     {3, "Invalid filename"},
      {4, "Too many open files"}, {5, "File access denied"},
      {100, "Read beyond end of file"}, {101, "Disk full"},
      {106, "Invalid numeric input"},   {32, "I/O error 32"},
      {131, "I/O error 131"},    {-7, "I/O error -7"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IoErrorMessage(c.code), c.message);
    EXPECT_EQ(EInOutError(c.code).Code(), c.code);
    EXPECT_STREQ(EInOutError(c.code).what(), c.message);
  }
}

}  // namespace
}  // namespace zelvo
