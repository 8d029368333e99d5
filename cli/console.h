// What the commands need of the terminal they run in: the process made
// ready to write to it, whether a stream reaches one, and how wide it is.
//
// One file per platform sits behind this interface (console_posix.cpp,
// console_win32.cpp; the build picks one), so that nothing else in the
// commands includes a platform header.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "cli/output_lines.h"
#include "storage/os.h"

namespace zelvo {

enum class StandardStream { kOutput, kError };

// The command's standard output and standard error, each written a line
// at a time or when flushed (standard output, unless it goes to a
// terminal: when its buffer fills, when it is flushed and at the end).  A
// write that the system refuses fails the output.  POSIX: written with write(2)
// on descriptors 1 and 2.  Windows: through std::cout and std::cerr, which
// PrepareProcess sets up.
Output& StandardOutput();
Output& StandardError();

// Makes the process ready for the command's output; called first thing in
// main, before anything is written.  After it, the standard streams carry
// the UTF-8 bytes the command writes unchanged to a file or a pipe, and a
// terminal shows them as the characters they stand for; and a write that
// the system refuses fails as an error of the stream.
// POSIX: a file-size limit fails the write (EFBIG) and a pipe that nobody
// reads any more fails it (EPIPE) instead of killing the process.  Windows: no CR is put before
// each LF, and a console is written in wide characters, whatever its code page.
void PrepareProcess();

// The command's arguments as UTF-8, the program's name first, in the shape
// main's argc and argv have, for the option parser.  POSIX: argv as it is.
// Windows: the wide command line, each argument converted, since main's
// argv holds them in the system's code page, where a character outside it
// becomes "?" or a look-alike ("cafe" for "café").
class CommandArguments {
 public:
  CommandArguments(int argc, char** argv);
  CommandArguments(const CommandArguments&) = delete;
  CommandArguments& operator=(const CommandArguments&) = delete;

  int argc() const { return static_cast<int>(texts_.size()); }
  char** argv() { return pointers_.data(); }

 private:
  // pointers_ at texts_, ended by a null pointer, as argv is.
  void Point() {
    pointers_.clear();
    for (std::string& text : texts_) pointers_.push_back(text.data());
    pointers_.push_back(nullptr);
  }

  std::vector<std::string> texts_;
  std::vector<char*> pointers_;
};

// The file that stream goes to, when it is a plain file on a disk; nullopt
// for a terminal, a pipe, a device or a stream the process has none of.
std::optional<FileId> StreamFile(StandardStream stream);

// The standard streams that go to plain files: what no file the command
// reads or writes may be.
struct StreamOnDisk {
  const char* name;  // "standard output", "standard error"
  FileId id;
};
std::vector<StreamOnDisk> StreamsOnDisk();

// The name of the stream of streams that is the file of id; nullptr for none.
const char* StreamThatIs(const std::vector<StreamOnDisk>& streams, const FileId& id);

// When the last failed write of standard output met a pipe that its reader
// had closed (`| head`, a pager left early), ends the process as programs
// on this platform end then, without a word: POSIX, by SIGPIPE (a shell
// shows status 141).  Returns otherwise, and always on Windows.
void EndIfOutputPipeClosed();

// Whether stream goes to a terminal (a console on Windows), where a
// progress bar may be drawn.  A file, a pipe or a device such as NUL is none.
bool IsTerminal(StandardStream stream);

// The columns of the terminal that stream goes to; 0 when it goes to none.
std::size_t TerminalColumns(StandardStream stream);

// Whether the terminal that stream goes to acts on escape sequences (ESC [ K
// clears the rest of a line).  POSIX: TERM is set and not "dumb".  Windows:
// the console took the mode in which it acts on them.
bool TerminalTakesEscapes(StandardStream stream);

}  // namespace zelvo
