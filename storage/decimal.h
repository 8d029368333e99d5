// Decimal texts in records.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zelvo {

// Signed decimal without padding: -5 gives "-5", 0 gives "0".
std::string IntegerToText(std::int32_t value);

// Parses blanks, then either "$" and hexadecimal digits or an optional sign
// and decimal digits, and nothing after them; the text ends at its first NUL.
// Throws EConvertError "'TEXT' is not a valid integer value" otherwise.
std::int32_t TextToInteger(std::string_view text);

}  // namespace zelvo
