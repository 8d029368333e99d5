// Decimal texts in records.
#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zelvo {

// The longest text of an integer: "-2147483648".
inline constexpr std::size_t kIntegerTextMax = 11;

// Signed decimal without padding: -5 gives "-5", 0 gives "0".  The text is
// written into buffer, which it views.  Inline: every record's numbers are
// written with it.
inline std::string_view IntegerToDigits(std::int32_t value, char (&buffer)[kIntegerTextMax]) {
  const std::to_chars_result end = std::to_chars(buffer, buffer + kIntegerTextMax, value);
  return std::string_view(buffer, static_cast<std::size_t>(end.ptr - buffer));
}
std::string IntegerToText(std::int32_t value);

// Parses blanks, then either "$" and hexadecimal digits or an optional sign
// and decimal digits, and nothing after them; the text ends at its first NUL.
// Throws EConvertError "'TEXT' is not a valid integer value" otherwise.
std::int32_t TextToInteger(std::string_view text);

// TextToInteger of a text of at most nine characters, such as a record's
// number field: a text of nothing but digits, which every field of a sound
// record is, is read here without a call; any other is TextToInteger's.
// REQUIRES: text.size() <= 9, so that digits alone cannot overflow.
inline std::int32_t ShortTextToInteger(std::string_view text) {
  if (text.empty()) return TextToInteger(text);
  std::int32_t value = 0;
  for (const char c : text) {
    const unsigned digit = static_cast<unsigned char>(c) - unsigned{'0'};
    if (digit > 9) return TextToInteger(text);
    value = value * 10 + static_cast<std::int32_t>(digit);
  }
  return value;
}

}  // namespace zelvo
