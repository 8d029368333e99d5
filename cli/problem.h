// What a check or a verification finds at one place of a collection, and
// the line that shows it.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace zelvo {

// One place where a conversion fails, or would fail once the places before
// it were mended; or where a new file differs from the conversion's.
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

// Receives each problem as it is found; false stops the search there.
using ProblemSink = std::function<bool(const Problem&)>;

}  // namespace zelvo
