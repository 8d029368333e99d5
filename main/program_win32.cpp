// zelvo-convertor.exe: the Zelvo Convertor's window on Windows.  It takes
// no command line.
#include "main/main_win32.h"
// After windows.h:
#include <commctrl.h>

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show) {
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
