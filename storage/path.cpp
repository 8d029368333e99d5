#include "storage/path.h"

#include <algorithm>

#include "storage/display_text.h"

namespace zelvo {
namespace {

constexpr std::size_t kMaxFileName = 255;  // characters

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

std::size_t LeadingCharacterBytes(std::string_view text, std::size_t characters) {
  // Each character's length, until the cut; none when text is no UTF-8.
  std::size_t bytes = 0;
  std::size_t cut = text.size();
  for (std::size_t n = 0; bytes < text.size(); ++n) {
    char32_t c = 0;
    const std::size_t length = DecodeUtf8(text.substr(bytes), &c);
    if (length == 0) return std::min(text.size(), characters);
    if (n == characters) cut = std::min(cut, bytes);
    bytes += length;
  }
  return cut;
}

std::string BareFileName(std::string_view path) {
  std::size_t last = path.find_last_of(kSeparators);
  std::string_view name = last == std::string_view::npos ? path : path.substr(last + 1);
  return std::string(name.substr(0, LeadingCharacterBytes(name, kMaxFileName)));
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
