// zelvo-convert --check: what a conversion of a collection would run into,
// found without creating, emptying or writing any file.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace zelvo {

// One place where a conversion fails, or would fail once the places before
// it were mended.
struct Problem {
  std::string where;    // "index record 3", "old song file music.sng"
  std::string field;    // "AlbumNo"; "" when no one field is at fault
  std::string message;  // the message the conversion fails with there
  std::string detail;   // what the field holds and points at; may be ""
};

// "PATH: WHERE: FIELD: MESSAGE (DETAIL)." without the parts that are empty;
// record bytes in it are decoded and control characters written as \xHH, so
// that the line is one line on any terminal.
std::string ProblemLine(std::string_view path, const Problem& problem);

// Receives each problem as it is found; false stops the check there (the
// output it goes to has failed, say).
using ProblemSink = std::function<bool(const Problem&)>;

struct CheckReport {
  std::optional<Problem> first;    // the problem the conversion stops at
  std::int64_t problem_count = 0;  // every problem found, the first included
  std::int64_t index_records = 0;  // whole records of the old index file
  // What a conversion writes: everything when there is no problem, else what
  // it appends before the first problem stops it.
  std::int64_t albums = 0;
  std::int64_t songs = 0;
};

// Reads the collection of bare_name in folder ("" for the current folder) as
// ConversionRun reads it: the same names, opened the same way (and closed
// again), the same records in the same order, and the new files probed as
// the conversion opens them, without creating or emptying them.  Nothing is
// created or written.  The report has no problem if and only if the
// conversion succeeds, faults in writing the new files aside; then its first
// problem carries the message of the error that the conversion fails with.
// Problems go to sink as they are found; the check goes on after each, but
// not past a limit of the new format, where the conversion stops before it
// reads another record.
CheckReport CheckCollection(const std::string& folder, const std::string& bare_name,
                            const ProblemSink& sink = nullptr);

// "PATH: 12 index records, 12 albums and 40 songs to write, no problems."
std::string CheckSummary(std::string_view path, const CheckReport& report);

// Checks the collection of each path and prints its problems, as they are
// found, and its summary to out.  Returns true when no collection has a
// problem; stops at once when out fails.
bool CheckPaths(const std::vector<std::string>& paths, std::ostream& out);

}  // namespace zelvo
