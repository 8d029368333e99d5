// zelvo-convert --verify: whether a collection's new files are exactly the
// conversion of its old ones.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "cli/problem.h"

namespace zelvo {

// Each difference, as it is found, goes to a ProblemSink: its message and
// detail quote record bytes as they stand, as a check's problems do;
// ProblemLine shows them fit for a terminal.

struct VerifyReport {
  std::int64_t differences = 0;  // every difference found
  bool stopped = false;          // the sink asked to stop: the count is not complete
  std::int64_t left_out = 0;     // salvage: index records it leaves out
  // What the conversion of the old files writes.
  std::int64_t index_records = 0;
  std::int64_t albums = 0;
  std::int64_t songs = 0;
};

// Runs the conversion of the collection of bare_name in folder ("" for the
// current folder) on its own files, but with every call for the three new
// files answered without creating, emptying, locking or writing them: each
// record that the conversion would write is compared with the bytes at its
// place in the existing new file, field by field (bytes past a text's length
// included), and at the end the sizes.  The old files are opened and read as
// the conversion does; a file that the conversion refuses (not a plain file,
// a new file that is a link or has other hard links) is refused.  Needs no
// temporary file and no memory that grows with the files or with the number
// of differences, which go to sink (when given) as they are found.
//
// With salvage, the conversion is the salvage's (run_paths.h): each index
// record it leaves out goes to sink as the check shows it and counts in
// left_out, not as a difference.
VerifyReport VerifyCollection(const std::string& folder, const std::string& bare_name,
                              const ProblemSink& sink = nullptr, bool salvage = false);

// "PATH: exact: 4 index records, 4 albums and 7 songs." or
// "PATH: 3 differences from the conversion of the old files."  The path is
// shown with its control characters as \xHH.
// With salvage, the summary ends in ", N index records left out".
std::string VerifySummary(std::string_view path, const VerifyReport& report, bool salvage = false);

}  // namespace zelvo
