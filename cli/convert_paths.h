// The conversion of the command's PATHs, one after another.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace zelvo {

// Converts the collection of each path, in its folder.  Prints
// "PATH: klaar (A albums, S songs)" to out for each one converted and
// "zelvo-convert: PATH: MESSAGE." to err for each one that failed, then goes
// on with the next.  With show_progress a one-line bar on err is redrawn in
// place and cleared at the end.
// Returns true when every path converted.
bool ConvertPaths(const std::vector<std::string>& paths, bool show_progress, std::ostream& out,
                  std::ostream& err);

}  // namespace zelvo
