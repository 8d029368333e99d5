// zelvo-convertor.exe: the Zelvo Convertor's window on Windows.  It takes
// no command line.
#include "main/main_win32.h"
#include "zelvo_version.h"
// After windows.h:
#include <commctrl.h>

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show) {
  // Held until the process ends, for the installer and the uninstaller,
  // which refuse to replace or remove the programs while it exists.  Not
  // having it costs the window nothing.
  ::CreateMutexW(nullptr, FALSE, ZELVO_WINDOW_MUTEX);
  const INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_PROGRESS_CLASS};
  ::InitCommonControlsEx(&controls);
  try {
    zelvo::TForm1 Form1(instance);
    return zelvo::RunMessageLoop(Form1, show);
  } catch (...) {
    // No window came up: the box stands alone.
    zelvo::SystemErrorBox box(nullptr);
    zelvo::ShowCurrentException(box);
    return 1;
  }
}
