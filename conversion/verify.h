// The verification: whether a collection's new files are exactly the
// conversion of its old ones, found by the conversion's own passes with new
// files that are compared, not written.
#pragma once

#include <cstdint>
#include <string>

#include "conversion/problem.h"

namespace zelvo {

// Each difference, as it is found, goes to a ProblemSink: its message and
// detail quote record bytes as they stand, as a check's problems do.

struct VerifyReport {
  std::int64_t differences = 0;        // every difference found
  bool stopped = false;                // the sink asked to stop: the count is not complete
  std::int64_t left_out = 0;           // salvage: index records it leaves out
  std::int64_t old_index_records = 0;  // whole records of the old index file
  // What the conversion of the old files writes.
  std::int64_t index_records = 0;
  std::int64_t albums = 0;
  std::int64_t songs = 0;
};

// Runs the conversion of the collection of bare_name in folder ("" for the
// current folder) on its own files, but with new files that are never
// created, emptied, locked or written (new_files.h): each record that the
// conversion would write is compared with the bytes at its place in the
// existing new file, field by field (bytes past a text's length included),
// and at the end the sizes.  The old files are opened and read as
// the conversion does; a file that the conversion refuses (not a plain file,
// a new file that is a link or has other hard links) is refused.  Needs no
// temporary file and no memory that grows with the files or with the number
// of differences, which go to sink (when given) as they are found.
//
// With salvage, the conversion is the salvage's (LeaveOutPolicy): each index
// record it leaves out goes to sink as the check shows it and counts in
// left_out, not as a difference.
VerifyReport VerifyCollection(const std::string& folder, const std::string& bare_name,
                              const ProblemSink& sink = nullptr, bool salvage = false);

}  // namespace zelvo
