// The main window of the Zelvo Convertor on the Win32 API.
//
// It explains what the utility does, lets the user pick a file of a
// collection with "Browse" in the system's file-open dialog and converts
// that collection at once, in the picked file's folder: the picked file's
// name shows in a read-only box, the progress in a bar and a status line
// that reads "klaar" at the end.  A file given to the program converts the
// same way once the window shows (ConvertFile).  "Exit", the close box, Alt+F4 and the
// system menu close the window, which ends the message loop.  What Browse
// does is BrowseAndConvert's (main/form_logic.h); this window draws and
// forwards, and every handler runs through RunHandler, so that no exception
// crosses the window procedure; the fonts and the status line's colour are
// chosen as main/form_logic.h chooses them.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// After windows.h:
#include <commdlg.h>
#include <shellapi.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "conversion/conversion.h"
#include "main/form_logic.h"

namespace zelvo {

// The name of the program's icon resource: one 32 x 32 image, 256 colours.
inline constexpr wchar_t kMainIcon[] = L"MAINICON";

// The name of the window class.
inline constexpr wchar_t kFormClass[] = L"TForm1";

// The system's message box as the application's error display: the text
// of ErrorBoxText, the application's title as caption, the stop
// icon and one OK button, modal over owner (which may be null) and so over
// the whole application.
class SystemErrorBox : public ErrorDisplay {
 public:
  explicit SystemErrorBox(HWND owner) : owner_(owner) {}
  void ShowError(const std::string& text) override;

 private:
  HWND owner_;
};

// The system's file-open dialog with this window's settings: the one filter
// "Zelvo 1.00 files" for *.alb, selected; ".alb" added to a name without an
// extension; names of files and folders that do not exist accepted; the
// process's current folder left where the dialog puts it.
class TOpenDialog {
 public:
  // Shows the dialog, modal over owner, its name field holding the last
  // confirmed full name (empty the first time).  The confirmed full name,
  // which is kept for the next time, or nullopt when the user cancelled or
  // the dialog failed.
  std::optional<std::string> Execute(HWND owner);

  const std::string& FileName() const { return file_name_; }

  // A full name confirmed otherwise (given to the program), kept for the
  // next time as a confirmed one is.
  void Remember(const std::string& full_name) { file_name_ = full_name; }

  // name as the dialog confirms it: ".alb" added to a bare name without an
  // extension.
  static std::string WithDefaultExtension(std::string name);

 private:
  std::string file_name_;
};

class TForm1 final : private FormView {
 public:
  // Creates the window and its controls, hidden.  Throws std::runtime_error
  // when the system refuses a window.  REQUIRES: the common controls'
  // progress bar class is registered (InitCommonControlsEx).
  explicit TForm1(HINSTANCE instance);
  // Destroys the window if it is still there; that alone does not end the
  // message loop.
  ~TForm1() override;
  TForm1(const TForm1&) = delete;
  TForm1& operator=(const TForm1&) = delete;

  // The window itself; nullptr once it has been destroyed.
  HWND Handle() const { return handle_; }

  // Gives the window's keyboard interface its messages before they are
  // dispatched: Tab and Shift+Tab move through the controls, Space and
  // Enter click a focused button.  Whether msg was taken.
  bool PreTranslateMessage(MSG& msg);

  // Converts the collection of name, a file of it as a file manager hands
  // it over, exactly as if its full name (resolved against the current
  // folder) had been chosen in the dialog: the same texts, the error box on
  // failure, and the dialog then opens with that name.
  void ConvertFile(const std::string& name);

  // ConvertFile(name) once the message loop runs, after the window has
  // shown.
  void ConvertFileWhenShown(const std::string& name);

 private:
  // The tests reach the components through it.
  friend struct TForm1Access;
  // The controls as the window creates them, in the layout's order.
  struct ControlTable;

  // The components, as children of the window.
  TOpenDialog OpenDialog1;
  HWND Button1 = nullptr;  // "Browse"
  HWND Edit1 = nullptr;    // the picked file's name, read-only
  HWND Label1 = nullptr;   // in front of Edit1
  HWND Button2 = nullptr;  // "Exit"
  HWND Label2 = nullptr;
  HWND Label3 = nullptr;
  HWND Label4 = nullptr;  // the status line
  HWND ProgressBar1 = nullptr;

  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

  // The window procedure's handlers.  OnMessage answers the messages that
  // the window handles itself, in *result; false sends the others on to
  // DefWindowProc.
  bool OnMessage(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result);
  bool OnCreate();
  // At dpi, as WM_DPICHANGED tells it (a monitor of another DPI, a changed
  // scale): the layout made anew, at suggested when the system gives it.
  void OnDpiChanged(int dpi, const RECT* suggested);
  void OnCommand(int id, int code);
  HBRUSH OnControlColour(HDC dc, HWND control);
  void OnActivate(bool active);
  // One file dropped on the window is taken as a choice in the dialog;
  // more than one, or a folder, is refused.
  void OnDropFiles(HDROP drop);
  // What a screen reader reads of the controls that no text of their own
  // names.
  void NameControls();

  // Closes the window.
  void Button2Click();
  // Lets the user pick a file and converts its collection
  // (BrowseAndConvert).  Throws whatever the conversion throws.
  void Button1Click();

  // FormView: the dialog, the controls, the cursor and the error box.
  std::optional<std::string> ChooseFile() override;
  void SetStatus(const std::string& text) override;
  void TellStatus(const std::string& text) override;
  void SetFileName(const std::string& bare_name) override;
  void SetWaitCursor(bool on) noexcept override;
  void PaintNow() override;
  void KeepAlive() override;
  void ShowProgress(std::uint16_t percent, const std::string& status) override;
  void ShowError(const std::string& text) override;

  // A length of the 96-DPI layout at the window's DPI.
  int Scaled(int pixels) const;
  // The fonts and every control's box at the window's DPI (the fonts made
  // anew); false when the system makes no font.
  bool LayOutControls();
  // The window's outer size for the layout's client area at its DPI.
  SIZE OuterSize() const;

  HINSTANCE instance_;
  HWND handle_ = nullptr;
  HFONT font_ = nullptr;                   // the window's
  HFONT status_font_ = nullptr;            // Label4's
  int dpi_ = 96;                           // the window's pixels per inch
  HWND focus_ = nullptr;                   // the control that had the focus when the window lost it
  bool busy_ = false;                      // a conversion runs: the wait cursor shows
  FileSet files_;                          // reused by every conversion
  ULONGLONG alive_at_ = 0;                 // when KeepAlive last let messages in
  std::optional<std::string> given_name_;  // takes the dialog's place, once
  std::optional<std::string> pending_name_;  // for ConvertFileWhenShown
};

// Shows form, then takes and handles messages until a quit request; its
// exit code.
int RunMessageLoop(TForm1& form, int show);

}  // namespace zelvo
