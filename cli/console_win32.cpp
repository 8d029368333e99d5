// The console on Windows.
//
// The commands write UTF-8.  To a file or a pipe those bytes go as they are,
// as on other systems (the C runtime would put a CR before each LF).  A
// console would read the same bytes in its own code page (437, 850, ...) and
// show "CafÃ©": what goes to a console is written in wide characters
// instead, which it shows whatever its code page, and which leaves the code
// page of the console, shared with the shell, as it was.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <streambuf>
#include <string>
#include <utility>
#include <vector>

#include "cli/console.h"
#include "storage/wide_win32.h"

namespace zelvo {
namespace {

HANDLE StandardHandle(StandardStream stream) {
  return ::GetStdHandle(stream == StandardStream::kOutput ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
}

bool IsConsole(HANDLE handle, DWORD* mode) {
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, mode);
}

// The bytes of text before a character that its end cuts short.
std::size_t WholeCharacters(const char* text, std::size_t size) {
  for (std::size_t back = 1; back <= 3 && back <= size; ++back) {
    auto byte = static_cast<unsigned char>(text[size - back]);
    if ((byte & 0xC0) == 0x80) continue;  // a continuation byte: look further back
    std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
    return length > back ? size - back : size;
  }
  return size;
}

// A stream buffer that writes to a handle of the system: to a console UTF-8
// as wide characters (a character cut by the end of what is written so far
// waits for the rest; bytes that are no UTF-8 show as U+FFFD), to anything
// else the bytes as they are.
class HandleBuffer final : public std::streambuf {
 public:
  HandleBuffer(HANDLE handle, bool console) : handle_(handle), console_(console) {
    setp(bytes_, bytes_ + sizeof bytes_);
  }

 protected:
  int_type overflow(int_type c) override {
    if (!WriteOut()) return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
    return traits_type::not_eof(c);
  }

  int sync() override { return WriteOut() ? 0 : -1; }

 private:
  // Writes what is buffered but a cut character, which moves to the front.
  bool WriteOut() {
    const auto size = static_cast<std::size_t>(pptr() - pbase());
    const std::size_t whole = console_ ? WholeCharacters(pbase(), size) : size;
    const bool written = whole == 0 || (console_ ? WriteWide(whole) : WriteBytes(whole));
    const std::size_t kept = size - whole;
    std::char_traits<char>::move(bytes_, pbase() + whole, kept);
    setp(bytes_, bytes_ + sizeof bytes_);
    pbump(static_cast<int>(kept));
    return written;
  }

  bool WriteWide(std::size_t bytes) {
    std::wstring wide(bytes, L'\0');  // never more UTF-16 units than UTF-8 bytes
    int units = ::MultiByteToWideChar(CP_UTF8, 0, pbase(), static_cast<int>(bytes), wide.data(),
                                      static_cast<int>(wide.size()));
    bool written = units > 0;
    for (const wchar_t* at = wide.data(); written && units > 0;) {
      DWORD done = 0;
      written = ::WriteConsoleW(handle_, at, static_cast<DWORD>(units), &done, nullptr) && done > 0;
      at += done;
      units -= static_cast<int>(done);
    }
    return written;
  }

  bool WriteBytes(std::size_t bytes) {
    for (const char* at = pbase(); bytes > 0;) {
      DWORD done = 0;
      if (!::WriteFile(handle_, at, static_cast<DWORD>(bytes), &done, nullptr) || done == 0) {
        return false;
      }
      at += done;
      bytes -= done;
    }
    return true;
  }

  HANDLE handle_;
  bool console_;
  char bytes_[4096];
};

// The consoles' modes as the process found them, given back at its end: the
// console is the shell's too.
struct SavedMode {
  HANDLE console = nullptr;
  DWORD mode = 0;
};
SavedMode saved_modes[2];
bool takes_escapes[2] = {false, false};

void RestoreModes() {
  for (const SavedMode& saved : saved_modes) {
    if (saved.console != nullptr) ::SetConsoleMode(saved.console, saved.mode);
  }
}

// A standard stream of the command, through the C++ stream that
// PrepareProcess sets up for it.
class StreamOutput final : public Output {
 public:
  explicit StreamOutput(std::ostream& stream) : stream_(stream) {}

 private:
  bool Put(std::string_view text) override {
    stream_.write(text.data(), static_cast<std::streamsize>(text.size()));
    return static_cast<bool>(stream_);
  }
  bool Deliver() override { return static_cast<bool>(stream_.flush()); }

  std::ostream& stream_;
};

}  // namespace

Output& StandardOutput() {
  static StreamOutput out(std::cout);
  return out;
}

Output& StandardError() {
  static StreamOutput err(std::cerr);
  return err;
}

void PrepareProcess() {
  bool changed = false;
  for (StandardStream stream : {StandardStream::kOutput, StandardStream::kError}) {
    HANDLE handle = StandardHandle(stream);
    const int descriptor = ::_fileno(stream == StandardStream::kOutput ? stdout : stderr);
    if (descriptor >= 0) ::_setmode(descriptor, _O_BINARY);
    DWORD mode = 0;
    if (!IsConsole(handle, &mode)) {
      // The runtime leaves a stream that had no handle at the start on no
      // descriptor, failing every write; it writes to the handle it has now
      // (the null device, FillClosedStandardStreams), as on other systems.
      if (descriptor < 0) {
        auto* buffer = new HandleBuffer(handle, false);  // NOLINT(cppcoreguidelines-owning-memory)
        (stream == StandardStream::kOutput ? std::cout : std::cerr).rdbuf(buffer);
      }
      continue;
    }
    // The progress bar clears its line with ESC [ K, which a console acts on
    // in this mode (Windows 10 and later).
    if (::SetConsoleMode(handle,
                         mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING)) {
      saved_modes[stream == StandardStream::kOutput ? 0 : 1] = {handle, mode};
      takes_escapes[stream == StandardStream::kOutput ? 0 : 1] = true;
      changed = true;
    }
    // Lives as long as the streams, which flush into it at the very end.
    auto* buffer = new HandleBuffer(handle, true);  // NOLINT(cppcoreguidelines-owning-memory)
    (stream == StandardStream::kOutput ? std::cout : std::cerr).rdbuf(buffer);
  }
  if (changed) std::atexit(RestoreModes);
}

CommandArguments::CommandArguments(int argc, char** argv) {
  if (std::optional<std::vector<std::string>> wide = CommandLineArguments()) {
    texts_ = std::move(*wide);
  } else {
    texts_.assign(argv, argv + argc);  // no memory even for that: what the runtime made
  }
  Point();
}

std::optional<FileId> StreamFile(StandardStream stream) {
  HANDLE handle = StandardHandle(stream);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return std::nullopt;
  FileInfo info;
  if (Os().Stat(reinterpret_cast<FileHandle>(handle), &info) != 0 ||  // NOLINT
      info.kind != FileKind::kRegular) {
    return std::nullopt;
  }
  return info.id;
}

// A closed pipe fails the write with an error like any other.
void EndIfOutputPipeClosed() {}

bool IsTerminal(StandardStream stream) {
  DWORD mode = 0;
  return IsConsole(StandardHandle(stream), &mode);
}

std::size_t TerminalColumns(StandardStream stream) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!::GetConsoleScreenBufferInfo(StandardHandle(stream), &info)) return 0;
  return static_cast<std::size_t>(info.srWindow.Right - info.srWindow.Left + 1);
}

bool TerminalTakesEscapes(StandardStream stream) {
  return IsTerminal(stream) && takes_escapes[stream == StandardStream::kOutput ? 0 : 1];
}

}  // namespace zelvo
