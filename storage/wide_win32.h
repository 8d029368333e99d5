// Text between the program and Windows: inside the program every text, a
// path included, is UTF-8; Windows' wide functions take UTF-16.  Both ways
// are exact, with no "best fit": a text that cannot be carried over is
// refused where it is used as a name, never turned into another name.
//
// Windows only: the layers of the platform (the OS layer, the console, the
// window) and their tests use it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelvo {

// UTF-8 text to be shown (the layout's, the error box's, a name) as UTF-16,
// whatever the system's code page; a byte that starts no character as
// U+FFFD.
std::wstring Utf8ToWide(std::string_view text);

// A UTF-8 name as UTF-16, exactly; nullopt when it is no well-formed UTF-8
// (a surrogate's three bytes included), since a name must never become
// another.
std::optional<std::wstring> Utf8NameToWide(std::string_view name);

// The UTF-8 of UTF-16 text.  A unit that is half of no pair, which a name
// on NTFS or a command line may hold, is kept as the three bytes that would
// write it, which are no UTF-8: Utf8NameToWide refuses them, so that such a
// name is refused (123) wherever it is used as a name, never taken for the
// name that U+FFFD in its place would make; shown, it is escaped or U+FFFD.
std::string WideToUtf8(std::wstring_view text);

// The name to hand Windows' wide file functions for path: its UTF-16, and,
// for a path whose full form is too long for the system's old limit (MAX_PATH), that form
// behind "\\?\", which lifts the limit (made full first, since that prefix
// also turns off the resolving of ".", ".." and "/").  nullopt when path is
// no UTF-8.
std::optional<std::wstring> SystemPath(const std::string& path);

// The full name of a UTF-8 path, resolved against the current folder as
// the system resolves it (".", ".." gone, "/" made "\\"), in UTF-8; no file
// system is asked.  nullopt for an empty path, one that is no UTF-8, or one
// the system cannot resolve.
std::optional<std::string> FullPathName(const std::string& path);

// The process's arguments, its name first, from its wide command line as
// the C runtime splits it for a wide program, each in UTF-8: the runtime's
// argv holds them in the system's code page, where a character outside it
// becomes "?" or a look-alike ("cafe" for "café").  nullopt when the
// system cannot split it (no memory).
std::optional<std::vector<std::string>> CommandLineArguments();

}  // namespace zelvo
