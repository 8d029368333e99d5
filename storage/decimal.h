// Decimal texts in records, and the file-name part of a path.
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

// The characters after the last ":" or "\" of a path, at most 255 of them.
std::string BareFileName(std::string_view path);

// The same for paths of this system: the last "/"-separated component, at
// most 255 bytes.  The folder is what comes before it ("" when none).
std::string PathFileName(std::string_view path);
std::string PathFolder(std::string_view path);

// Whether two names are the same but for the case of ASCII letters, as the
// file names of a system that ignores case.
bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b);

}  // namespace zelvo
