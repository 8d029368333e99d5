/*
 * Converts between 32-bit integers and their texts. TextToInteger leaves the grammar and the range
 * checks to ParseInteger, which reports failure as false, and turns that into an EConvertError.
 */
#include "storage/decimal.h"

#include <cstddef>

#include "storage/errors.h"

namespace zelvo {
namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// On failure *value is left as it was, because both paths store only after their last check.
bool ParseInteger(std::string_view text, std::int32_t* value) {
  std::size_t end = text.find('\0');
  if (end != std::string_view::npos) text = text.substr(0, end);
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  if (i == text.size()) return false;

  if (text[i] == '$') {
    ++i;
    if (i == text.size()) return false;
    std::uint32_t hex = 0;
    for (; i < text.size(); ++i) {
      int digit = HexDigit(text[i]);
      // The limit is tested before multiplying: above 0x0FFFFFFF another digit would push bits out
      // of the 32, while leading zeros cost nothing.
      if (digit < 0 || hex > 0x0FFFFFFFu) return false;
      hex = hex * 16 + static_cast<std::uint32_t>(digit);
    }
    *value = static_cast<std::int32_t>(hex);
    return true;
  }

  bool negative = false;
  if (text[i] == '+' || text[i] == '-') {
    negative = text[i] == '-';
    ++i;
  }
  if (i == text.size()) return false;
  std::int64_t magnitude = 0;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (c < '0' || c > '9') return false;
    magnitude = magnitude * 10 + (c - '0');
    // Testing after every digit keeps the 64-bit magnitude from overflowing. 2147483648 passes
    // here because -2147483648 is valid; without the minus sign it is refused below.
    if (magnitude > 2147483648LL) return false;
  }
  std::int64_t result = negative ? -magnitude : magnitude;
  if (result > 2147483647LL) return false;
  *value = static_cast<std::int32_t>(result);
  return true;
}

}  // namespace

std::string IntegerToText(std::int32_t value) {
  char buffer[kIntegerTextMax];
  return std::string(IntegerToDigits(value, buffer));
}

std::int32_t TextToInteger(std::string_view text) {
  std::int32_t value = 0;
  if (!ParseInteger(text, &value)) {
    throw EConvertError("'" + std::string(text) + "' is not a valid integer value");
  }
  return value;
}

}  // namespace zelvo
