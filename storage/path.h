// File names and the paths of this system: the folder and the last
// component of a path, and how names compare.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zelvo {

// The number of bytes that the first `characters` characters of text take
// (all of text when it holds fewer).  A character is one code point where
// the whole text is valid UTF-8, so that a cut never falls inside one, and
// one byte where it is not, since such a name has no characters to keep.
std::size_t LeadingCharacterBytes(std::string_view text, std::size_t characters);

// The bare name of a file: what follows the last separator of this
// system's paths ("/"; "\", "/" and a drive's ":" on Windows), at most 255
// characters.
std::string BareFileName(std::string_view path);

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
