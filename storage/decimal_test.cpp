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
