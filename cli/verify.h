// zelvo-convert --verify: whether a collection's new files are exactly the
// conversion of its old ones.
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/check.h"

namespace zelvo {

// Receives each difference as it is found; returns false to stop the
// verification there.  Its message and detail quote record bytes as they
// stand, as a check's problems do; ProblemLine shows them fit for a
// terminal.
using DifferenceSink = std::function<bool(const Problem&)>;

struct VerifyReport {
  std::int64_t differences = 0;  // every difference found
  bool stopped = false;          // the sink asked to stop: the count is not complete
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
VerifyReport VerifyCollection(const std::string& folder, const std::string& bare_name,
                              const DifferenceSink& sink = nullptr);

// "PATH: exact: 4 index records, 4 albums and 7 songs." or
// "PATH: 3 differences from the conversion of the old files."  The path is
// shown with its control characters as \xHH.
std::string VerifySummary(std::string_view path, const VerifyReport& report);

// Verifies the collection of each path, printing its differences as they
// are found and its summary to out.  Returns true when every collection is
// exact and everything reached out; stops at once when out fails, and
// leaves out failed, so that the caller can tell.
bool VerifyPaths(const std::vector<std::string>& paths, std::ostream& out);

}  // namespace zelvo
