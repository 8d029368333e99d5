// The window's command line, the same on every platform:
//
//   zelvo-convertor [FILE]
//
// FILE, a file of a collection as a file manager hands it over, is
// converted at once once the window shows.  --help (-h; on Windows also /?)
// and --version print and end without a window; any other option, an
// empty FILE or a second FILE is a usage error, which ends with
// kUsageError, also without a window.  Each platform's program reads its
// arguments as UTF-8 and prints the texts made here where its user reads
// them.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace zelvo {

inline constexpr char kWindowProgram[] = "zelvo-convertor";
inline constexpr int kWindowUsageError = 2;

// What the command line asks for.
struct WindowCommandLine {
  enum class Action { kWindow, kHelp, kVersion, kUsageError };
  Action action = Action::kWindow;
  std::optional<std::string> file;  // the collection to convert at once
  std::string error;                // for kUsageError: what is wrong, one line
};

// The arguments after the program's name, in UTF-8.  windows: "/?" asks for
// the help, as it does of every Windows program (no Windows name holds "?").
WindowCommandLine ParseWindowArguments(const std::vector<std::string>& arguments, bool windows);

// The help, lines ended by "\n".
std::string WindowHelpText(bool windows);

// "zelvo-convertor 1.2.0\n".
std::string WindowVersionText(const std::string& version);

// The two lines of a usage error: what is wrong, then the short usage.
std::string WindowUsageErrorText(const std::string& error);

}  // namespace zelvo
