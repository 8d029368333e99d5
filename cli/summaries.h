// The summary line of a checked or verified collection.
#pragma once

#include <string>
#include <string_view>

#include "conversion/check.h"
#include "conversion/verify.h"

namespace zelvo {

// "PATH: 12 index records, 12 albums and 40 songs to write, no problems."
// With salvage: "PATH: 12 index records, 11 albums and 38 songs to write,
// 1 index record left out."
std::string CheckSummary(std::string_view path, const CheckReport& report, bool salvage = false);

// "PATH: exact: 4 index records, 4 albums and 7 songs." or
// "PATH: 3 differences from the conversion of the old files."  The path is
// shown with its control characters as \xHH.
// With salvage, the summary ends in ", N index records left out".
std::string VerifySummary(std::string_view path, const VerifyReport& report, bool salvage = false);

}  // namespace zelvo
