#include "storage/path.h"

namespace zelvo {
namespace {

constexpr std::size_t kMaxFileName = 255;

}  // namespace

std::string BareFileName(std::string_view path) {
  std::size_t last = path.find_last_of(":\\");
  std::string_view name = last == std::string_view::npos ? path : path.substr(last + 1);
  return std::string(name.substr(0, kMaxFileName));
}

std::string PathFileName(std::string_view path) {
  std::size_t last = path.rfind('/');
  std::string_view name = last == std::string_view::npos ? path : path.substr(last + 1);
  return std::string(name.substr(0, kMaxFileName));
}

std::string PathFolder(std::string_view path) {
  std::size_t last = path.rfind('/');
  if (last == std::string_view::npos) return "";
  if (last == 0) return "/";
  return std::string(path.substr(0, last));
}

std::string FolderToOpen(std::string_view path) {
  std::string folder = PathFolder(path);
  return folder.empty() ? "." : folder;
}

std::string JoinPath(std::string_view folder, std::string_view name) {
  if (folder.empty()) return std::string(name);
  std::string path(folder);
  if (path.back() != '/') path += '/';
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
