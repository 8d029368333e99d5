#include "storage/decimal.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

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
  // A table: the rows as they are set.
  // clang-format off
  const std::string rejected[] = {
      "",     " ",    "+",      "-",  "$",           "+$1",     "-$1", "$-1",
      "12 ",  "1 2",  "0x1f",   "1e3", "2147483648", "-2147483649", "\t1", "1.0",
      "$100000000", "$FFFFFFFFF", "99999999999999999999", "abc", std::string("\0" "1", 2),
  };
  // clang-format on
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

// What parse makes of text: its value, or the message it throws.
std::string Outcome(std::int32_t (*parse)(std::string_view), std::string_view text) {
  try {
    return std::to_string(parse(text));
  } catch (const EConvertError& e) {
    return e.Message();
  }
}

TEST(ShortTextToInteger, AgreesWithTextToIntegerOnEveryShortText) {
  // Every text of up to four characters of the bytes that a number field's
  // parse tells apart (the digits and their neighbours, blanks, signs, the
  // hexadecimal mark and digits, NUL), and longer ones up to nine.
  const std::string alphabet("0179/: +-$aF\0", 13);
  std::vector<std::string> texts = {"999999999", "000000000", "123456789", "12345678x",
                                    "        1", "$FFFFFFFF", "-99999999"};
  std::vector<std::string> level = {""};
  for (int length = 0; length <= 4; ++length) {
    std::vector<std::string> next;
    for (const std::string& text : level) {
      texts.push_back(text);
      for (char c : alphabet) next.push_back(text + c);
    }
    level = std::move(next);
  }
  for (const std::string& text : texts) {
    ASSERT_EQ(Outcome(ShortTextToInteger, text), Outcome(TextToInteger, text)) << "text: " << text;
  }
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

}  // namespace
}  // namespace zelvo
