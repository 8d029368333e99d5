#include "storage/path.h"

namespace zelvo {
namespace {

constexpr std::size_t kMaxFileName = 255;

// Where a path of this system divides: "/" on POSIX; "\", "/" and the
// drive's ":" on Windows, which takes either slash.
#ifdef _WIN32
constexpr std::string_view kSeparators = "\\/:";
constexpr char kSeparator = '\\';
#else
constexpr std::string_view kSeparators = "/";
constexpr char kSeparator = '/';
#endif

bool IsSeparator(char c) { return kSeparators.find(c) != std::string_view::npos; }

}  // namespace

std::string BareFileName(std::string_view path) {
  // The old program's own rule, with Windows' other slash where Windows is.
#ifdef _WIN32
  std::size_t last = path.find_last_of(":\\/");
#else
  std::size_t last = path.find_last_of(":\\");
#endif
  std::string_view name = last == std::string_view::npos ? path : path.substr(last + 1);
  return std::string(name.substr(0, kMaxFileName));
}

std::string PathFileName(std::string_view path) {
  std::size_t last = path.find_last_of(kSeparators);
  std::string_view name = last == std::string_view::npos ? path : path.substr(last + 1);
  return std::string(name.substr(0, kMaxFileName));
}

std::string PathFolder(std::string_view path) {
  std::size_t last = path.find_last_of(kSeparators);
  if (last == std::string_view::npos) return "";
  // A drive's current folder ("C:") and a root ("/", "C:\") keep their
  // last character: without it they would name another folder.
  if (path[last] == ':' || last == 0 || (last == 2 && path[1] == ':' && kSeparator == '\\')) {
    return std::string(path.substr(0, last + 1));
  }
  return std::string(path.substr(0, last));
}

std::string FolderToOpen(std::string_view path) {
  std::string folder = PathFolder(path);
  return folder.empty() ? "." : folder;
}

std::string JoinPath(std::string_view folder, std::string_view name) {
  if (folder.empty()) return std::string(name);
  std::string path(folder);
  if (!IsSeparator(path.back())) path += kSeparator;
  return path.append(name);
}

bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  auto lower = [](char c) {
    auto u = static_cast<unsigned char>(c);
    return u >= 'A' && u <= 'Z' ? u + 32 : u;
  };
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace zelvo
