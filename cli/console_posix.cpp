// The terminal on POSIX.
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string_view>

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
  // A reader that went away fails the write with EPIPE, which the command
  // reports as output that could not be written, after its work is done.
  std::signal(SIGPIPE, SIG_IGN);
}

CommandArguments::CommandArguments(int argc, char** argv) : texts_(argv, argv + argc) { Point(); }

std::optional<FileId> StreamFile(StandardStream stream) {
  FileInfo info;
  if (Os().Stat(Descriptor(stream), &info) != 0 || info.kind != FileKind::kRegular) {
    return std::nullopt;
  }
  return info.id;
}

void EndIfOutputPipeClosed() {
  if (errno != EPIPE) return;
  std::signal(SIGPIPE, SIG_DFL);
  ::raise(SIGPIPE);
}

bool IsTerminal(StandardStream stream) { return ::isatty(Descriptor(stream)) == 1; }

std::size_t TerminalColumns(StandardStream stream) {
  winsize size{};
  if (!IsTerminal(stream) || ::ioctl(Descriptor(stream), TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

bool TerminalTakesEscapes(StandardStream stream) {
  const char* term = std::getenv("TERM");  // NOLINT(concurrency-mt-unsafe): one thread
  return IsTerminal(stream) && term != nullptr && *term != '\0' && std::string_view(term) != "dumb";
}

}  // namespace zelvo
