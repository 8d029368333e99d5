// Running a program as a child process on Windows, for tests.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <stdexcept>

#include "storage/wide_win32.h"
#include "testing/collection.h"
#include "testing/process.h"
#include "testing/process_win32.h"

namespace zelvo::testing {
namespace {

// One argument as the C runtime of the child splits its command line.
std::string Quoted(const std::string& arg) {
  if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos) return arg;
  std::string quoted = "\"";
  std::size_t backslashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    quoted.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(backslashes * 2, '\\');
  return quoted + "\"";
}

// text in UTF-16 where it is UTF-8 but for surrogates written as three bytes
// each (ED A0 80 for U+D800), as WideToUtf8 carries a unit that is half of
// no pair: those become the lone units again.  nullopt for other bytes.
std::optional<std::wstring> WithLoneSurrogates(const std::string& text) {
  std::wstring wide;
  std::size_t from = 0;
  for (std::size_t at = 0;; ++at) {
    const bool end = at + 2 >= text.size();
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    if (!end && !(byte(at) == 0xED && byte(at + 1) >= 0xA0 && (byte(at + 2) & 0xC0) == 0x80)) {
      continue;
    }
    const std::size_t stop = end ? text.size() : at;
    std::optional<std::wstring> piece = Utf8NameToWide(text.substr(from, stop - from));
    if (!piece) return std::nullopt;
    wide += *piece;
    if (end) return wide;
    wide += static_cast<wchar_t>(((byte(at) & 0x0F) << 12) | ((byte(at + 1) & 0x3F) << 6) |
                                 (byte(at + 2) & 0x3F));
    from = at + 3;
    at += 2;
  }
}

// A test's text in UTF-16: UTF-8 as it is, and a lone surrogate as
// WideToUtf8 carries it; other bytes as the system's code page reads them,
// as a program started with the A functions would get them (the only way
// bytes that are no UTF-8 reach a Windows program).
std::wstring Wide(const std::string& text) {
  if (std::optional<std::wstring> wide = WithLoneSurrogates(text)) return *wide;
  const int size = static_cast<int>(text.size());
  const int units = ::MultiByteToWideChar(CP_ACP, 0, text.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(units > 0 ? units : 0), L'\0');
  if (units > 0) ::MultiByteToWideChar(CP_ACP, 0, text.data(), size, wide.data(), units);
  return wide;
}

HANDLE Inheritable(const std::string& path, DWORD access, DWORD disposition) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  return ::CreateFileW(Wide(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                       disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// The system's text for code, on one line.
std::string SystemText(DWORD code) {
  char* text = nullptr;
  const DWORD size = ::FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string line = size > 0 && text != nullptr ? std::string(text, size) : "no text";
  if (text != nullptr) ::LocalFree(text);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' ')) {
    line.pop_back();
  }
  return line;
}

}  // namespace

bool StartProcess(const std::string& shown, std::wstring command, const std::wstring& cwd,
                  bool inherit, STARTUPINFOW& startup, PROCESS_INFORMATION* process,
                  std::string* why) {
  DWORD code = 0;
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (attempt > 0) ::Sleep(1000);
    std::wstring line = command;  // CreateProcessW may write into it
    if (::CreateProcessW(nullptr, line.data(), nullptr, nullptr, inherit ? TRUE : FALSE, 0, nullptr,
                         cwd.empty() ? nullptr : cwd.c_str(), &startup, process)) {
      return true;
    }
    code = ::GetLastError();
    const bool passes = code == ERROR_NOT_ENOUGH_MEMORY || code == ERROR_OUTOFMEMORY ||
                        code == ERROR_NO_SYSTEM_RESOURCES || code == ERROR_COMMITMENT_LIMIT ||
                        code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION;
    if (!passes) break;
  }
  *why = "cannot start " + shown + ": error " + std::to_string(code) + ": " + SystemText(code);
  return false;
}

std::wstring WideText(const std::string& text) { return Wide(text); }

std::string BuiltProgram(const std::string& path) {
  if (path.empty() || path[0] != '/') return path;
  std::string native = "Z:" + path;
  for (char& c : native) {
    if (c == '/') c = '\\';
  }
  return native;
}

ProgramResult RunProgram(const std::vector<std::string>& argv, const std::string& cwd) {
  TempFolder scratch;
  std::string out_path = scratch.File("out"), err_path = scratch.File("err");
  // Each argument on its own: the program's UTF-8 name stays UTF-8 beside
  // an argument that is none.
  std::string command;
  std::wstring wide_command;
  for (std::size_t i = 0; i < argv.size(); ++i) {
    const std::string piece =
        (i == 0 ? "" : " ") + Quoted(i == 0 ? BuiltProgram(argv[i]) : argv[i]);
    command += piece;
    wide_command += Wide(piece);
  }
  HANDLE in = Inheritable("NUL", GENERIC_READ, OPEN_EXISTING);
  HANDLE out = Inheritable(out_path, GENERIC_WRITE, CREATE_ALWAYS);
  HANDLE err = Inheritable(err_path, GENERIC_WRITE, CREATE_ALWAYS);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in;
  startup.hStdOutput = out;
  startup.hStdError = err;
  PROCESS_INFORMATION process{};
  // Wide, so that any name reaches the child as it stands.
  std::string why;
  const bool started =
      StartProcess(command, wide_command, Wide(cwd), true, startup, &process, &why);
  for (HANDLE handle : {in, out, err}) ::CloseHandle(handle);
  if (!started) throw std::runtime_error(why);
  ::WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  ::GetExitCodeProcess(process.hProcess, &code);
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  ProgramResult result;
  result.exit_code = static_cast<int>(code);
  result.out = ReadFileBytes(out_path);
  result.err = ReadFileBytes(err_path);
  return result;
}

}  // namespace zelvo::testing
