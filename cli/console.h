// What the commands need of the terminal they run in: the process made
// ready to write to it, whether a stream reaches one, and how wide it is.
//
// One file per platform sits behind this interface (console_posix.cpp,
// console_win32.cpp; the build picks one), so that nothing else in the
// commands includes a platform header.
#pragma once

#include <cstddef>

namespace zelvo {

enum class StandardStream { kOutput, kError };

// Makes the process ready for the command's output; called first thing in
// main, before anything is written.  After it, std::cout and std::cerr carry
// the UTF-8 bytes the command writes unchanged to a file or a pipe, and a
// terminal shows them as the characters they stand for; and a write that
// the system refuses fails as an error of the stream.
// POSIX: a file-size limit fails the write (EFBIG) and a pipe that nobody
// reads any more fails it (EPIPE) instead of killing the process.  Windows: no CR is put before each LF, and a console is written
// in wide characters, whatever its code page.
void PrepareProcess();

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
