// What the Win32 window's tests share: the window in this process, shown
// as a person finds it; the system's file-open dialog driven from inside
// (found once it is up, its name field set, OK or Cancel pressed); the
// system's message box read back and dismissed; the progress bar watched.
#pragma once

#include <gtest/gtest.h>

#include "main/main_win32.h"

// After windows.h:
#include <commctrl.h>
#include <dlgs.h>
#include <oleacc.h>

#include <algorithm>
#include <cwchar>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "main/form_layout.h"
#include "storage/wide_win32.h"
#include "testing/collection.h"
#include "testing/process.h"
#include "testing/window_cases.h"

namespace zelvo {

// A window's components, which it keeps to itself.
struct TForm1Access {
  explicit TForm1Access(const TForm1& form)
      : OpenDialog1(&form.OpenDialog1),
        Button1(form.Button1),
        Edit1(form.Edit1),
        Label1(form.Label1),
        Button2(form.Button2),
        Label2(form.Label2),
        Label3(form.Label3),
        Label4(form.Label4),
        ProgressBar1(form.ProgressBar1) {}

  const TOpenDialog* OpenDialog1;
  HWND Button1;
  HWND Edit1;
  HWND Label1;
  HWND Button2;
  HWND Label2;
  HWND Label3;
  HWND Label4;
  HWND ProgressBar1;
};

namespace win32_test {

inline TForm1Access Of(const TForm1& form) { return TForm1Access(form); }

using testing::AnyNewFile;
using testing::ConvertedSmallCollection;
using testing::InFolder;
using testing::LeftBehindMismatch;
using testing::ReadNewFiles;
using testing::ReadOldFiles;
using testing::RemoveNewFiles;
using testing::SmallCollection;
using testing::TempFolder;
using testing::WindowFailure;
using testing::WindowFailures;

inline constexpr DWORD kDialogTimeoutMs = 10000;

// The name of a test's file as the dialog takes it.
inline std::string Native(const std::string& path) {
  std::string native = path;
  for (char& c : native) {
    if (c == '/') c = '\\';
  }
  return native;
}

inline std::wstring WideTextOf(HWND window) {
  const int length = ::GetWindowTextLengthW(window);
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  text.resize(static_cast<std::size_t>(::GetWindowTextW(window, text.data(), length + 1)));
  return text;
}

// A window's text as UTF-8, the program's own text.
inline std::string TextOf(HWND window) { return WideToUtf8(WideTextOf(window)); }

inline std::wstring ClassOf(HWND window) {
  wchar_t name[64] = {};
  ::GetClassNameW(window, name, 64);
  return name;
}

// Hands the thread's messages to the window, as the program's loop does,
// until condition holds or timeout_ms have passed; whether it held.
inline bool PumpUntil(TForm1& form, const std::function<bool()>& condition, DWORD timeout_ms) {
  const DWORD start = ::GetTickCount();
  for (;;) {
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT)
        continue;  // the window's close request; the test looks at the window
      if (form.PreTranslateMessage(msg)) continue;
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
    }
    if (condition()) return true;
    if (::GetTickCount() - start > timeout_ms) return false;
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
}

inline void Pump(TForm1& form, DWORD ms) {
  PumpUntil(
      form, [] { return false; }, ms);
}

// A window, shown and active as a person finds it.
inline std::unique_ptr<TForm1> ShownForm() {
  static const bool registered = [] {
    const INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_PROGRESS_CLASS};
    return ::InitCommonControlsEx(&controls) != FALSE;
  }();
  EXPECT_TRUE(registered);
  auto form = std::make_unique<TForm1>(::GetModuleHandleW(nullptr));
  ::ShowWindow(form->Handle(), SW_SHOWNORMAL);
  ::UpdateWindow(form->Handle());
  ::SetForegroundWindow(form->Handle());
  PumpUntil(
      *form, [&] { return ::GetFocus() == Of(*form).Button1; }, 2000);
  return form;
}

enum class Box { kFileDialog, kMessageBox };

// The visible dialog of kind that is up over owner, or nullptr.
inline HWND FindBox(HWND owner, Box kind) {
  struct Search {
    HWND owner;
    Box kind;
    HWND found;
  } search{owner, kind, nullptr};
  ::EnumThreadWindows(
      ::GetCurrentThreadId(),
      [](HWND window, LPARAM data) -> BOOL {
        auto* s = reinterpret_cast<Search*>(data);
        if (ClassOf(window) != L"#32770" || !::IsWindowVisible(window) ||
            ::GetWindow(window, GW_OWNER) != s->owner) {
          return TRUE;
        }
        // The file dialog has its name field, the message box its text.
        const bool file_dialog = ::GetDlgItem(window, cmb13) != nullptr;
        const bool message_box = ::GetDlgItem(window, 0xFFFF) != nullptr;
        if ((s->kind == Box::kFileDialog && file_dialog) ||
            (s->kind == Box::kMessageBox && message_box && !file_dialog)) {
          s->found = window;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// Once a dialog of kind is up over owner, runs action on it, once.  The
// poll is a thread timer, which the modal loops of the dialog and the box
// dispatch; it lives as long as the object.  After 10 s without one the test
// fails, and whatever dialog is up is cancelled.
class WhenUp {
 public:
  WhenUp(HWND owner, Box kind, std::function<void(HWND)> action)
      : owner_(owner), kind_(kind), action_(std::move(action)), start_(::GetTickCount()) {
    timer_ = ::SetTimer(nullptr, 0, 20, &WhenUp::Tick);
    Watches()[timer_] = this;
  }
  ~WhenUp() { Stop(); }
  WhenUp(const WhenUp&) = delete;
  WhenUp& operator=(const WhenUp&) = delete;

  bool seen() const { return seen_; }

 private:
  static std::map<UINT_PTR, WhenUp*>& Watches() {
    static std::map<UINT_PTR, WhenUp*> watches;
    return watches;
  }

  static void CALLBACK Tick(HWND, UINT, UINT_PTR timer, DWORD) {
    const auto found = Watches().find(timer);
    if (found != Watches().end()) found->second->Poll();
  }

  void Poll() {
    if (HWND box = FindBox(owner_, kind_)) {
      Stop();
      seen_ = true;
      action_(box);
    } else if (::GetTickCount() - start_ > kDialogTimeoutMs) {
      Stop();
      ADD_FAILURE() << (kind_ == Box::kFileDialog ? "no file dialog" : "no message box")
                    << " came up";
      for (Box other : {Box::kFileDialog, Box::kMessageBox}) {
        if (HWND box = FindBox(owner_, other)) ::PostMessageW(box, WM_COMMAND, IDCANCEL, 0);
      }
    }
  }

  void Stop() {
    if (timer_ == 0) return;
    ::KillTimer(nullptr, timer_);
    Watches().erase(timer_);
    timer_ = 0;
  }

  HWND owner_;
  Box kind_;
  std::function<void(HWND)> action_;
  DWORD start_;
  UINT_PTR timer_ = 0;
  bool seen_ = false;
};

inline void Press(HWND dialog, int button) {
  ::PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
                 reinterpret_cast<LPARAM>(::GetDlgItem(dialog, button)));
}

// What the progress bar was told, and what showed when it was.
struct Report {
  int percent;
  std::string status;      // Label4's text
  bool status_drawn;       // Label4 had nothing left to draw
  bool window_drawn;       // nor had the window and its other controls
  bool wait_cursor;        // the wait cursor showed
  bool bar_whole;          // the bar showed its whole frame
  bool drawn_before_next;  // the bar drew this value before the next report
};

// Watches the bar's messages while it lives: each new position and each
// time the bar draws itself.
class BarWatch {
 public:
  explicit BarWatch(TForm1& form) : form_(form) {
    Current() = this;
    old_ = reinterpret_cast<WNDPROC>(::SetWindowLongPtrW(
        Of(form).ProgressBar1, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&BarWatch::Procedure)));
  }
  ~BarWatch() {
    if (Of(form_).ProgressBar1 != nullptr) {
      ::SetWindowLongPtrW(Of(form_).ProgressBar1, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(old_));
    }
    Current() = nullptr;
  }
  BarWatch(const BarWatch&) = delete;
  BarWatch& operator=(const BarWatch&) = delete;

  const std::vector<Report>& reports() const { return reports_; }

 private:
  static BarWatch*& Current() {
    static BarWatch* current = nullptr;
    return current;
  }

  static bool NothingToDraw(HWND window) { return !::GetUpdateRect(window, nullptr, FALSE); }

  // Whether the bar's frame shows on the window: its top row as its bottom
  // row, and neither in the window's own colour.
  static bool FrameShows(HWND window, HWND bar) {
    RECT r{};
    ::GetWindowRect(bar, &r);
    ::MapWindowPoints(HWND_DESKTOP, window, reinterpret_cast<POINT*>(&r), 2);
    const HDC dc = ::GetDC(window);
    bool shows = true;
    for (int x : {r.left + 20, (r.left + r.right) / 2, r.right - 20}) {
      const COLORREF top = ::GetPixel(dc, x, r.top), bottom = ::GetPixel(dc, x, r.bottom - 1);
      shows = shows && top == bottom && top != ::GetSysColor(COLOR_BTNFACE);
    }
    ::ReleaseDC(window, dc);
    return shows;
  }

  static LRESULT CALLBACK Procedure(HWND bar, UINT message, WPARAM wparam, LPARAM lparam) {
    BarWatch* watch = Current();
    if (message == PBM_SETPOS) {
      bool window_drawn = NothingToDraw(watch->form_.Handle());
      for (HWND control :
           {Of(watch->form_).Label1, Of(watch->form_).Label2, Of(watch->form_).Label3,
            Of(watch->form_).Button1, Of(watch->form_).Edit1, Of(watch->form_).Button2}) {
        window_drawn = window_drawn && NothingToDraw(control);
      }
      watch->reports_.push_back({static_cast<int>(wparam), TextOf(Of(watch->form_).Label4),
                                 NothingToDraw(Of(watch->form_).Label4), window_drawn,
                                 ::GetCursor() == ::LoadCursorA(nullptr, IDC_WAIT),
                                 FrameShows(watch->form_.Handle(), bar), false});
    }
    const LRESULT result = ::CallWindowProcW(watch->old_, bar, message, wparam, lparam);
    if (message == WM_PAINT && !watch->reports_.empty() &&
        ::SendMessageW(bar, PBM_GETPOS, 0, 0) == watch->reports_.back().percent) {
      watch->reports_.back().drawn_before_next = true;
    }
    return result;
  }

  TForm1& form_;
  WNDPROC old_ = nullptr;
  std::vector<Report> reports_;
};

// The error box as the user saw it.
struct SeenBox {
  bool seen = false;
  std::wstring text, caption;
  bool stop_icon = false;
  std::vector<std::wstring> buttons;  // the visible ones, "OK" for IDOK
  bool window_disabled = false;       // the main window took no input meanwhile
  bool wait_cursor = false;
};

inline SeenBox ReadBox(HWND box, HWND form) {
  SeenBox seen;
  seen.seen = true;
  seen.text = WideTextOf(::GetDlgItem(box, 0xFFFF));
  seen.caption = WideTextOf(box);
  seen.window_disabled = !::IsWindowEnabled(form);
  seen.wait_cursor = ::GetCursor() == ::LoadCursorA(nullptr, IDC_WAIT);
  const HICON stop = ::LoadIconA(nullptr, IDI_HAND);
  for (HWND child = ::GetWindow(box, GW_CHILD); child != nullptr;
       child = ::GetWindow(child, GW_HWNDNEXT)) {
    if (!::IsWindowVisible(child)) continue;
    const LONG style = ::GetWindowLongW(child, GWL_STYLE);
    if (ClassOf(child) == L"Static" && (style & SS_TYPEMASK) == SS_ICON) {
      seen.stop_icon = reinterpret_cast<HICON>(::SendMessageW(child, STM_GETICON, 0, 0)) == stop;
    } else if (ClassOf(child) == L"Button") {
      seen.buttons.push_back(WideTextOf(child) +
                             (::GetDlgCtrlID(child) == IDOK ? L" (IDOK)" : L""));
    }
  }
  return seen;
}

// One use of "Browse" through the real dialog.
struct BrowseOutcome {
  bool dialog_seen = false;
  std::string field_on_open;   // what the name field showed when the dialog came up
  std::string folder_on_open;  // the folder the dialog showed
  std::vector<std::string> filters;
  int selected_filter = -1;
  bool read_only_box_shown = true;
  bool window_disabled = false;  // the main window took no input while the dialog was up
  SeenBox box;
  std::vector<Report> reports;
  bool wait_cursor_after = true;
};

enum class Answer { kOk, kCancel };

// Clicks Browse on form.  In the dialog, types name into the name field
// (unless it is empty) and presses OK or Cancel.  An error box that follows
// is read and dismissed with OK.
inline BrowseOutcome Browse(TForm1& form, const std::string& name, Answer answer = Answer::kOk) {
  BrowseOutcome outcome;
  WhenUp dialog(form.Handle(), Box::kFileDialog, [&](HWND d) {
    // All of it in UTF-16, as the program's dialog is.
    wchar_t text[MAX_PATH * 4] = {};
    ::GetDlgItemTextW(d, cmb13, text, MAX_PATH * 4);
    outcome.field_on_open = WideToUtf8(text);
    wchar_t folder[MAX_PATH * 4] = {};
    ::SendMessageW(d, CDM_GETFOLDERPATH, MAX_PATH * 4, reinterpret_cast<LPARAM>(folder));
    outcome.folder_on_open = WideToUtf8(folder);
    const HWND types = ::GetDlgItem(d, cmb1);
    for (LRESULT i = 0, n = ::SendMessageW(types, CB_GETCOUNT, 0, 0); i < n; ++i) {
      wchar_t filter[256] = {};
      ::SendMessageW(types, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(filter));
      outcome.filters.push_back(WideToUtf8(filter));
    }
    outcome.selected_filter = static_cast<int>(::SendMessageW(types, CB_GETCURSEL, 0, 0));
    const HWND read_only = ::GetDlgItem(d, chx1);
    outcome.read_only_box_shown = read_only != nullptr && ::IsWindowVisible(read_only);
    outcome.window_disabled = !::IsWindowEnabled(form.Handle());
    if (!name.empty()) ::SetDlgItemTextW(d, cmb13, testing::WideText(name).c_str());
    Press(d, answer == Answer::kOk ? IDOK : IDCANCEL);
  });
  WhenUp box(form.Handle(), Box::kMessageBox, [&](HWND b) {
    outcome.box = ReadBox(b, form.Handle());
    Press(b, IDOK);
  });
  {
    BarWatch watch(form);
    ::SendMessageW(Of(form).Button1, BM_CLICK, 0, 0);
    outcome.reports = watch.reports();
  }
  outcome.dialog_seen = dialog.seen();
  outcome.wait_cursor_after = ::GetCursor() == ::LoadCursorA(nullptr, IDC_WAIT);
  return outcome;
}

// After a failure in folder: the collection written there whole converts
// through the dialog, which opens with the last choice's name, and no box
// comes up.
inline void ExpectMendedCollectionConverts(TForm1& form, const std::string& folder,
                                           const testing::NewFiles& expected) {
  SmallCollection().Write(folder);
  const BrowseOutcome mended = Browse(form, "");
  EXPECT_EQ(mended.field_on_open, "music.alb");
  EXPECT_FALSE(mended.box.seen);
  EXPECT_EQ(TextOf(Of(form).Label4), "klaar");
  EXPECT_TRUE(ReadNewFiles(folder) == expected);
}

inline int BarPosition(const TForm1& form) {
  return static_cast<int>(::SendMessageW(Of(form).ProgressBar1, PBM_GETPOS, 0, 0));
}

// The dialog moves the process into the folders it shows (Wine's, into
// the one it opens in); the folder of the test comes back afterwards, so
// that the test's temporary folders can go.
class KeepFolder {
 public:
  KeepFolder() : folder_(std::filesystem::current_path()) {}
  ~KeepFolder() { std::filesystem::current_path(folder_); }
  KeepFolder(const KeepFolder&) = delete;
  KeepFolder& operator=(const KeepFolder&) = delete;

 private:
  std::filesystem::path folder_;
};

inline bool SameFolder(const std::string& a, const std::string& b) {
  std::error_code error;
  return std::filesystem::equivalent(testing::FsPath(a), testing::FsPath(b), error);
}

}  // namespace win32_test
}  // namespace zelvo
