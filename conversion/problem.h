// What a check or a verification finds at one place of a collection.
#pragma once

#include <functional>
#include <string>

namespace zelvo {

// One place where a conversion fails, or would fail once the places before
// it were mended; or where a new file differs from the conversion's.
// message and detail may quote a record's bytes as they stand.
struct Problem {
  std::string where;    // "index record 3", "old song file music.sng"
  std::string field;    // "AlbumNo"; "" when no one field is at fault
  std::string message;  // the message the conversion fails with there
  std::string detail;   // what the field holds and points at; may be ""
};

// Receives each problem as it is found; false stops the search there.
using ProblemSink = std::function<bool(const Problem&)>;

}  // namespace zelvo
