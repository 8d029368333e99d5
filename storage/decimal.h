// Decimal texts in records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zelvo {

// The longest text of an integer: "-2147483648".
inline constexpr std::size_t kIntegerTextMax = 11;

// Signed decimal without padding: -5 gives "-5", 0 gives "0".  The text is
// written into buffer, which it views.
std::string_view IntegerToDigits(std::int32_t value, char (&buffer)[kIntegerTextMax]);
std::string IntegerToText(std::int32_t value);

// Parses blanks, then either "$" and hexadecimal digits or an optional sign
// and decimal digits, and nothing after them; the text ends at its first NUL.
// Throws EConvertError "'TEXT' is not a valid integer value" otherwise.
std::int32_t TextToInteger(std::string_view text);

}  // namespace zelvo
