// The terminal on POSIX.
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <streambuf>
#include <string_view>

#include "cli/console.h"

namespace zelvo {
namespace {

int Descriptor(StandardStream stream) {
  return stream == StandardStream::kOutput ? STDOUT_FILENO : STDERR_FILENO;
}

// A standard stream's bytes, gathered and written with write(2), all of
// them, when the buffer fills, when the stream is flushed and at the end.
// A write that fails drops what was gathered and fails the stream, with
// errno as the write left it (EPIPE: the reader has gone).
class DescriptorBuffer final : public std::streambuf {
 public:
  explicit DescriptorBuffer(int descriptor) : descriptor_(descriptor) { Empty(); }
  ~DescriptorBuffer() override { sync(); }
  DescriptorBuffer(const DescriptorBuffer&) = delete;
  DescriptorBuffer& operator=(const DescriptorBuffer&) = delete;

 protected:
  int_type overflow(int_type c) override {
    if (sync() != 0) return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
    return traits_type::not_eof(c);
  }

  int sync() override {
    for (const char* at = pbase(); at < pptr();) {
      const ssize_t done = ::write(descriptor_, at, static_cast<std::size_t>(pptr() - at));
      if (done < 0 && errno == EINTR) continue;
      if (done < 0) {
        Empty();
        return -1;
      }
      at += done;
    }
    Empty();
    return 0;
  }

 private:
  void Empty() { setp(bytes_, bytes_ + sizeof bytes_); }

  int descriptor_;
  char bytes_[4096];
};

// A standard stream: its buffer, and the stream that writes into it.
struct DescriptorStream {
  DescriptorStream(int descriptor, bool at_once) : buffer(descriptor), stream(&buffer) {
    if (at_once) stream.setf(std::ios::unitbuf);
  }
  DescriptorBuffer buffer;
  std::ostream stream;
};

}  // namespace

std::ostream& StandardOutput() {
  static DescriptorStream out(STDOUT_FILENO, ::isatty(STDOUT_FILENO) == 1);
  return out.stream;
}

std::ostream& StandardError() {
  static DescriptorStream err(STDERR_FILENO, true);
  return err.stream;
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
