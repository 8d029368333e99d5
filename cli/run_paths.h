// The one runner of zelvo-convert's PATHs, in each of its modes.
#pragma once

#include <string>
#include <vector>

#include "cli/output_lines.h"

namespace zelvo {

// What the command does with each collection.
enum class PathMode {
  kConvert,  // converts it: "PATH: klaar (A albums, S songs)"
  kCheck,    // reports what would stop its conversion (check.h)
  kVerify,   // compares its new files with the conversion of its old ones (verify.h)
};

// Runs mode on the collection of each path, in order, in the path's folder,
// and every path whatever happened to the ones before: a failed collection,
// or an out that can no longer be written (a full disk, a closed pipe), does
// not stop the others, and the caller reports the failed output once
// (CheckOutput).  Prints to out each problem or difference as it is found
// ("PATH: WHERE: FIELD: MESSAGE (DETAIL).") and the collection's summary;
// a conversion that failed prints "zelvo-convert: PATH: MESSAGE." to err,
// followed by an indented line naming the file it stopped at, its role and
// what to do ("  old index file music.ndx: ...").  Every line is escaped:
// control characters of a path, of a message and of our words as \xHH,
// record bytes decoded from Windows-1252.  With show_progress, a conversion
// draws a one-line bar on err (a terminal) and clears it at the end.
// Returns the exit status: 0 when every collection converted (checked
// without problems, verified exact) and everything reached out; else 1.
//
// With salvage, each mode works as a salvage does: an index record whose own
// numbers name nothing that the old files hold is left out, one line on out
// for each ("PATH: index record 3: AlbumNo: MESSAGE (DETAIL)."), and the
// summary counts them ("PATH: klaar (A albums, S songs; N index records
// left out)").  A salvage or its check that leaves something out fails the
// collection; a verified salvage fails only when its new files differ.
int RunPaths(PathMode mode, const std::vector<std::string>& paths, bool show_progress, Output& out,
             Output& err, bool salvage = false);

}  // namespace zelvo
