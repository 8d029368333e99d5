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

// A standard stream of the command, written with write(2): gathered, and
// written when the buffer fills, when it is flushed, at the end, and with
// by_line when a line ends.  A write that fails fails the output, with errno
// as the write left it (EPIPE: the reader has gone).
class DescriptorOutput final : public Output {
 public:
  DescriptorOutput(int descriptor, bool by_line) : descriptor_(descriptor), by_line_(by_line) {}
  ~DescriptorOutput() { Flush(); }
  DescriptorOutput(const DescriptorOutput&) = delete;
  DescriptorOutput& operator=(const DescriptorOutput&) = delete;

 private:
  bool Put(std::string_view text) override {
    if (text.size() > sizeof kept_ - used_) {
      if (!Deliver()) return false;
      if (text.size() > sizeof kept_) return WriteAll(text);
    }
    text.copy(kept_ + used_, text.size());
    used_ += text.size();
    return by_line_ && text.find('\n') != std::string_view::npos ? Deliver() : true;
  }

  bool Deliver() override {
    const std::string_view kept(kept_, used_);
    used_ = 0;
    return WriteAll(kept);
  }

  bool WriteAll(std::string_view text) const {
    while (!text.empty()) {
      const ssize_t done = ::write(descriptor_, text.data(), text.size());
      if (done < 0 && errno == EINTR) continue;
      if (done < 0) return false;
      text.remove_prefix(static_cast<std::size_t>(done));
    }
    return true;
  }

  int descriptor_;
  bool by_line_;
  std::size_t used_ = 0;
  char kept_[4096];
};

}  // namespace

Output& StandardOutput() {
  static DescriptorOutput out(STDOUT_FILENO, ::isatty(STDOUT_FILENO) == 1);
  return out;
}

Output& StandardError() {
  static DescriptorOutput err(STDERR_FILENO, true);
  return err;
}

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
