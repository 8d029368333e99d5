// File names and the paths of this system: the folder and the last
// component of a path, and how names compare.
#pragma once

#include <string>
#include <string_view>

namespace zelvo {

// The characters after the last ":" or "\" of a path, at most 255 of them:
// the bare name of a file that the old program's file dialog returned.
std::string BareFileName(std::string_view path);

// The same for paths of this system: the last "/"-separated component, at
// most 255 bytes.
std::string PathFileName(std::string_view path);

// What comes before the last component: "" when there is none, "/" for a
// name at the root.
std::string PathFolder(std::string_view path);

// The folder to hand the OS for the folder of path: PathFolder, or "." for
// a name without one.
std::string FolderToOpen(std::string_view path);

// name in folder; name alone when folder is "".
std::string JoinPath(std::string_view folder, std::string_view name);

// Whether two names are the same but for the case of ASCII letters, as the
// file names of a system that ignores case.
bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b);

}  // namespace zelvo
