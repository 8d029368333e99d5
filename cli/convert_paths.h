// The conversion of the command's PATHs, one after another.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace zelvo {

// Converts the collection of each path, in its folder.  Prints
// "PATH: klaar (A albums, S songs)" to out for each one converted and
// "zelvo-convert: PATH: MESSAGE." to err for each one that failed, followed
// by an indented line naming the file it stopped at, its role and what to do
// ("  old index file music.ndx: ..."), then goes on with the next.  Control
// characters of a path and record bytes of a message are written as \xHH.
// With show_progress a one-line bar on err is redrawn in place and cleared
// at the end.  Returns true when every path converted; false at once when
// out fails.
bool ConvertPaths(const std::vector<std::string>& paths, bool show_progress, std::ostream& out,
                  std::ostream& err);

}  // namespace zelvo
