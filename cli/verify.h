// zelvo-convert --verify: whether a collection's new files are exactly the
// conversion of its old ones.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/check.h"

namespace zelvo {

struct VerifyReport {
  std::vector<Problem> differences;  // file by file, record by record, field by field
  // What the conversion of the old files writes.
  std::int64_t index_records = 0;
  std::int64_t albums = 0;
  std::int64_t songs = 0;
};

// Converts copies of the collection's old files in a temporary folder and
// compares the new files in folder with the result, byte for byte, naming
// each field that differs (bytes past a text's length included).  Reads the
// collection's files only; the temporary folder is gone on return.
VerifyReport VerifyCollection(const std::string& folder, const std::string& bare_name);

// "PATH: exact: 4 index records, 4 albums and 7 songs." or
// "PATH: 3 differences from the conversion of the old files."
std::string VerifySummary(std::string_view path, const VerifyReport& report);

// Verifies the collection of each path, printing its differences and summary
// to out.  Returns true when every collection is exact.
bool VerifyPaths(const std::vector<std::string>& paths, std::ostream& out);

// A field's bytes for a message: printable ASCII as it stands, anything else
// as \xNN, in single quotes.
std::string QuoteBytes(std::string_view bytes);

}  // namespace zelvo
