// zelvo-convertor.exe: the Zelvo Convertor's window on Windows.
//
//   zelvo-convertor.exe [FILE]
//
// As on every platform (main/program_args.h): with FILE, as Explorer's
// "Open with" hands it over, the window converts that file's collection at
// once; --help, /? and --version print and end with 0, a usage error ends
// with 2, neither with a window.
//
// A program with a window has no console of its own, so its texts go where
// the user who asked for them reads them: to the file or pipe that its
// standard output (or error) was handed, as redirected by a shell or a
// script; else to the console of the shell that started it (cmd,
// PowerShell), which it attaches to; else, started from Explorer, a
// shortcut or Run, in a message box.
#include "main/main_win32.h"
#include "zelvo_window_mutex.h"
// After windows.h:
#include <commctrl.h>
#include <objbase.h>

#include <optional>
#include <string>
#include <vector>

#include "main/form_layout.h"
#include "main/program_args.h"
#include "storage/wide_win32.h"

namespace {

// Writes text, UTF-8, to the standard stream which, where the process has
// one that reaches somewhere; a console is written in wide characters,
// whatever its code page.  Whether it was written.
bool WriteToStream(DWORD which, const std::string& text) {
  HANDLE handle = ::GetStdHandle(which);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return false;
  DWORD mode = 0;
  if (::GetConsoleMode(handle, &mode)) {
    const std::wstring wide = zelvo::Utf8ToWide(text);
    DWORD written = 0;
    return ::WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written,
                           nullptr) != FALSE;
  }
  const DWORD type = ::GetFileType(handle);
  if (type != FILE_TYPE_DISK && type != FILE_TYPE_PIPE && type != FILE_TYPE_CHAR) return false;
  DWORD written = 0;
  return ::WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
         written == text.size();
}

// Writes text to the console of the process that started this one, if it
// has one.  Whether it was written.
bool WriteToParentConsole(const std::string& text) {
  if (!::AttachConsole(ATTACH_PARENT_PROCESS)) return false;
  const HANDLE console =
      ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
  bool written = false;
  if (console != INVALID_HANDLE_VALUE) {
    // The shell has written its prompt already: the text starts on a line
    // of its own.
    const std::wstring wide = zelvo::Utf8ToWide("\n" + text);
    DWORD count = 0;
    written = ::WriteConsoleW(console, wide.data(), static_cast<DWORD>(wide.size()), &count,
                              nullptr) != FALSE;
    ::CloseHandle(console);
  }
  ::FreeConsole();
  return written;
}

enum class Kind { kInformation, kError };

// Says text where the user reads it (see the top of this file).
void Say(Kind kind, const std::string& text) {
  const DWORD stream = kind == Kind::kError ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE;
  if (WriteToStream(stream, text) || WriteToParentConsole(text)) return;
  ::MessageBoxW(nullptr, zelvo::Utf8ToWide(text).c_str(),
                zelvo::Utf8ToWide(zelvo::layout::kTitle).c_str(),
                (kind == Kind::kError ? MB_ICONSTOP : MB_ICONINFORMATION) | MB_OK);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show) {
  zelvo::KeepStartUpWatch();
  std::vector<std::string> arguments =
      zelvo::CommandLineArguments().value_or(std::vector<std::string>{});
  if (!arguments.empty()) arguments.erase(arguments.begin());  // the program's name
  const zelvo::WindowCommandLine line = zelvo::ParseWindowArguments(arguments, true);
  switch (line.action) {
    case zelvo::WindowCommandLine::Action::kHelp:
      Say(Kind::kInformation, zelvo::WindowHelpText(true));
      return 0;
    case zelvo::WindowCommandLine::Action::kVersion:
      Say(Kind::kInformation, zelvo::WindowVersionText(ZELVO_VERSION));
      return 0;
    case zelvo::WindowCommandLine::Action::kUsageError:
      Say(Kind::kError, zelvo::WindowUsageErrorText(line.error));
      return zelvo::kWindowUsageError;
    case zelvo::WindowCommandLine::Action::kWindow: break;
  }

  // Held until the process ends, for the installer and the uninstaller,
  // which refuse to replace or remove the programs while it exists.  Not
  // having it costs the window nothing.
  ::CreateMutexW(nullptr, FALSE, ZELVO_WINDOW_MUTEX);

  // The system's file dialog and its accessibility services want COM on
  // the thread that shows them.
  const HRESULT com = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  const INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_PROGRESS_CLASS};
  ::InitCommonControlsEx(&controls);
  int status = 1;
  try {
    zelvo::TForm1 Form1(instance);
    if (line.file) Form1.ConvertFileWhenShown(*line.file);
    status = zelvo::RunMessageLoop(Form1, show);
  } catch (...) {
    // No window came up: the box stands alone.
    zelvo::SystemErrorBox box(nullptr);
    zelvo::ShowCurrentException(box);
  }
  if (SUCCEEDED(com)) ::CoUninitialize();
  return status;
}
