#include "storage/wide_win32.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>
// After windows.h:

#include <utility>

// The C runtime's splitter of the wide command line, which it runs before
// main for a program that starts at wmain (msvcrt.dll exports it).
struct WideStartupInfo {
  int new_mode;
};
extern "C" int __cdecl __wgetmainargs(int* count, wchar_t*** arguments, wchar_t*** environment,
                                      int expand_wildcards, WideStartupInfo* start);

namespace zelvo {
namespace {

// CreateFileW takes at most MAX_PATH units without the prefix, and a folder
// 12 fewer (room for an 8.3 name).
constexpr std::size_t kShortPathUnits = MAX_PATH - 12;

bool HasLongPrefix(std::wstring_view path) {
  return path.size() >= 4 && path.substr(0, 4) == L"\\\\?\\";
}

bool IsSurrogate(wchar_t unit) { return unit >= 0xD800 && unit <= 0xDFFF; }

// The units at the start of text that are well-formed UTF-16: up to the
// first surrogate that is half of no pair.
std::size_t WellFormedUnits(std::wstring_view text) {
  std::size_t at = 0;
  while (at < text.size()) {
    const wchar_t unit = text[at];
    if (!IsSurrogate(unit)) {
      ++at;
    } else if (unit <= 0xDBFF && at + 1 < text.size() && text[at + 1] >= 0xDC00 &&
               text[at + 1] <= 0xDFFF) {
      at += 2;  // a pair
    } else {
      break;
    }
  }
  return at;
}

// text in UTF-16 through MultiByteToWideChar with flags; nullopt where it
// fails.
std::optional<std::wstring> Convert(std::string_view text, DWORD flags) {
  if (text.empty()) return std::wstring();
  const int bytes = static_cast<int>(text.size());
  const int units = ::MultiByteToWideChar(CP_UTF8, flags, text.data(), bytes, nullptr, 0);
  if (units <= 0) return std::nullopt;
  std::wstring wide(static_cast<std::size_t>(units), L'\0');
  ::MultiByteToWideChar(CP_UTF8, flags, text.data(), bytes, wide.data(), units);
  return wide;
}

// The full name of wide as the system resolves it, against the current
// folder; no file system is asked.  nullopt when the system gives none.
std::optional<std::wstring> FullWideName(const std::wstring& wide) {
  std::wstring full(wide.size() + MAX_PATH, L'\0');
  DWORD units =
      ::GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  if (units >= full.size()) {  // the current folder is longer still
    full.resize(units);
    units = ::GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  }
  if (units == 0 || units >= full.size()) return std::nullopt;
  full.resize(units);
  return full;
}

}  // namespace

std::wstring Utf8ToWide(std::string_view text) { return Convert(text, 0).value_or(L""); }

std::optional<std::wstring> Utf8NameToWide(std::string_view name) {
  std::optional<std::wstring> wide = Convert(name, MB_ERR_INVALID_CHARS);
  if (wide && WellFormedUnits(*wide) != wide->size()) return std::nullopt;
  return wide;
}

std::string WideToUtf8(std::wstring_view text) {
  std::string utf8;
  while (!text.empty()) {
    const std::size_t whole = WellFormedUnits(text);
    if (whole > 0) {
      const int units = static_cast<int>(whole);
      const int bytes = ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), units,
                                              nullptr, 0, nullptr, nullptr);
      if (bytes <= 0) return std::string();
      const std::size_t at = utf8.size();
      utf8.resize(at + static_cast<std::size_t>(bytes));
      ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), units, utf8.data() + at,
                            bytes, nullptr, nullptr);
    }
    if (whole == text.size()) break;
    // The three bytes a surrogate would take, if one could be written so.
    const auto unit = static_cast<unsigned>(text[whole]);
    utf8 += static_cast<char>(0xE0 | (unit >> 12));
    utf8 += static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
    utf8 += static_cast<char>(0x80 | (unit & 0x3F));
    text.remove_prefix(whole + 1);
  }
  return utf8;
}

std::optional<std::wstring> SystemPath(const std::string& path) {
  std::optional<std::wstring> wide = Utf8NameToWide(path);
  if (!wide || wide->empty() || HasLongPrefix(*wide)) return wide;
  // The full name, as the system would resolve it (against the current
  // folder, "." and ".." gone, "/" made "\"): a relative name is long when
  // its folder makes it so.
  std::optional<std::wstring> resolved = FullWideName(*wide);
  if (!resolved) return wide;  // left to the open to refuse
  std::wstring full = std::move(*resolved);
  if (full.size() < kShortPathUnits) return wide;  // as the user gave it
  if (full.size() >= 2 && full[0] == L'\\' && full[1] == L'\\') {
    // \\server\share\... becomes \\?\UNC\server\share\...; a device's
    // \\.\ name stays as it is.
    if (full.size() >= 3 && (full[2] == L'.' || full[2] == L'?')) return full;
    return L"\\\\?\\UNC\\" + full.substr(2);
  }
  return L"\\\\?\\" + full;
}

std::optional<std::string> FullPathName(const std::string& path) {
  const std::optional<std::wstring> wide = Utf8NameToWide(path);
  if (!wide || wide->empty()) return std::nullopt;
  const std::optional<std::wstring> full = FullWideName(*wide);
  if (!full) return std::nullopt;
  return WideToUtf8(*full);
}

std::optional<std::vector<std::string>> CommandLineArguments() {
  // Split by the C runtime, by the rules of every program it starts; the
  // shell's splitter would bring in the shell and the window system's
  // libraries, which take most of a command's start.
  int count = 0;
  wchar_t** wide = nullptr;
  wchar_t** environment = nullptr;
  WideStartupInfo start{0};
  if (__wgetmainargs(&count, &wide, &environment, 0, &start) < 0 || wide == nullptr) {
    return std::nullopt;
  }
  std::vector<std::string> arguments;
  for (int i = 0; i < count; ++i) arguments.push_back(WideToUtf8(wide[i]));
  return arguments;
}

}  // namespace zelvo
