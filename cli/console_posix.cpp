// The terminal on POSIX.
#include <sys/ioctl.h>
#include <unistd.h>

#include <csignal>

#include "cli/console.h"

namespace zelvo {
namespace {

int Descriptor(StandardStream stream) {
  return stream == StandardStream::kOutput ? STDOUT_FILENO : STDERR_FILENO;
}

}  // namespace

void PrepareProcess() {
  // A file-size limit then fails the write with EFBIG instead of killing us.
  std::signal(SIGXFSZ, SIG_IGN);
}

bool IsTerminal(StandardStream stream) { return ::isatty(Descriptor(stream)) == 1; }

std::size_t TerminalColumns(StandardStream stream) {
  winsize size{};
  if (!IsTerminal(stream) || ::ioctl(Descriptor(stream), TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

}  // namespace zelvo
