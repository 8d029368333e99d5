// The check: what a conversion of a collection would run into, found by the
// conversion's own passes without creating, emptying or writing any file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "conversion/problem.h"

namespace zelvo {

struct PassProblem;  // conversion/passes.h

struct CheckReport {
  std::optional<Problem> first;    // the problem the conversion stops at
  std::int64_t problem_count = 0;  // every problem found, the first included
  std::int64_t left_out = 0;       // salvage: index records it leaves out (not problems)
  std::int64_t index_records = 0;  // whole records of the old index file
  bool at_start = false;  // the first problem stops the conversion before it writes a record
  // What a conversion writes: everything when there is no problem, else what
  // it appends before the first problem stops it.
  // An index record is written with each album.
  std::int64_t albums = 0;
  std::int64_t songs = 0;
};

// Runs the conversion of the collection of bare_name in folder ("" for the
// current folder) with new files that are only probed and counted: the same
// names, opened the same way (and closed again), the same records in the
// same order, and the new files probed as the conversion opens them,
// without creating or emptying them.  Nothing is created or written.  The
// report has no problem if and only if the conversion succeeds, faults in
// writing the new files aside; else its first problem carries the message
// of the error that the conversion fails with.
// Problems go to sink as they are found; the check goes on after each, but
// not past a limit of the new format, where the conversion stops before it
// reads another record.
//
// With salvage, the check reads the collection as a salvage does: each index
// record that the salvage leaves out goes to sink, with the problem it is
// left out for, and counts in left_out, not as a problem; the albums and
// songs are those that the salvage writes.
CheckReport CheckCollection(const std::string& folder, const std::string& bare_name,
                            const ProblemSink& sink = nullptr, bool salvage = false);

// A problem of one index record as the check, and a salvage's account of
// what it left out, show it: "index record 3", the field, the conversion's
// message, and what the field holds and points at.
Problem DescribePassProblem(const PassProblem& problem);

}  // namespace zelvo
