// The Win32 window in this process, on a real desktop: its layout, the
// system's file-open dialog driven from inside (found once it is up, its
// name field set, OK or Cancel pressed), the system's message box read back
// and dismissed, and the keyboard through the system's input queue.
#include "main/main_win32.h"

#include <gtest/gtest.h>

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

namespace {

TForm1Access Of(const TForm1& form) { return TForm1Access(form); }

using testing::AnyNewFile;
using testing::ConvertedSmallCollection;
using testing::InFolder;
using testing::LeftBehindMismatch;
using testing::NewFiles;
using testing::ReadNewFiles;
using testing::ReadOldFiles;
using testing::RemoveNewFiles;
using testing::SmallCollection;
using testing::TempFolder;
using testing::WindowFailure;
using testing::WindowFailures;

constexpr DWORD kDialogTimeoutMs = 10000;

// The name of a test's file as the dialog takes it.
std::string Native(const std::string& path) {
  std::string native = path;
  for (char& c : native) {
    if (c == '/') c = '\\';
  }
  return native;
}

std::wstring WideTextOf(HWND window) {
  const int length = ::GetWindowTextLengthW(window);
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  text.resize(static_cast<std::size_t>(::GetWindowTextW(window, text.data(), length + 1)));
  return text;
}

// A window's text as UTF-8, the program's own text.
std::string TextOf(HWND window) { return WideToUtf8(WideTextOf(window)); }

std::wstring ClassOf(HWND window) {
  wchar_t name[64] = {};
  ::GetClassNameW(window, name, 64);
  return name;
}

// Hands the thread's messages to the window, as the program's loop does,
// until condition holds or timeout_ms have passed; whether it held.
bool PumpUntil(TForm1& form, const std::function<bool()>& condition, DWORD timeout_ms) {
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

void Pump(TForm1& form, DWORD ms) {
  PumpUntil(
      form, [] { return false; }, ms);
}

// A window, shown and active as a person finds it.
std::unique_ptr<TForm1> ShownForm() {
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
HWND FindBox(HWND owner, Box kind) {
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

void Press(HWND dialog, int button) {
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

SeenBox ReadBox(HWND box, HWND form) {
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
BrowseOutcome Browse(TForm1& form, const std::string& name, Answer answer = Answer::kOk) {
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
    if (!name.empty()) ::SetDlgItemTextW(d, cmb13, Utf8ToWide(name).c_str());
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
void ExpectMendedCollectionConverts(TForm1& form, const std::string& folder,
                                    const NewFiles& expected) {
  SmallCollection().Write(folder);
  const BrowseOutcome mended = Browse(form, "");
  EXPECT_EQ(mended.field_on_open, "music.alb");
  EXPECT_FALSE(mended.box.seen);
  EXPECT_EQ(TextOf(Of(form).Label4), "klaar");
  EXPECT_TRUE(ReadNewFiles(folder) == expected);
}

int BarPosition(const TForm1& form) {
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

bool SameFolder(const std::string& a, const std::string& b) {
  std::error_code error;
  return std::filesystem::equivalent(testing::FsPath(a), testing::FsPath(b), error);
}

// ---------------------------------------------------------------------------
// The layout.

RECT ClientRect(HWND control) {
  RECT r{};
  ::GetWindowRect(control, &r);
  ::MapWindowPoints(HWND_DESKTOP, ::GetParent(control), reinterpret_cast<POINT*>(&r), 2);
  return r;
}

LOGFONTW FontOf(HWND control) {
  LOGFONTW font{};
  ::GetObjectW(reinterpret_cast<HFONT>(::SendMessageW(control, WM_GETFONT, 0, 0)), sizeof font,
               &font);
  return font;
}

// Whether the system draws "MS Sans Serif" as itself.
bool SystemHasMsSansSerif() {
  HFONT font = ::CreateFontW(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0,
                             L"MS Sans Serif");
  const HDC dc = ::GetDC(nullptr);
  const HGDIOBJ old = ::SelectObject(dc, font);
  wchar_t face[LF_FACESIZE] = {};
  ::GetTextFaceW(dc, LF_FACESIZE, face);
  ::SelectObject(dc, old);
  ::ReleaseDC(nullptr, dc);
  ::DeleteObject(font);
  return std::wcscmp(face, L"MS Sans Serif") == 0;
}

// Where text lands when label draws it, and its extent on one line.
RECT TextArea(HWND label, const std::wstring& text, UINT flags) {
  RECT area = ClientRect(label);
  RECT needed{0, 0, area.right - area.left, area.bottom - area.top};
  const HDC dc = ::GetDC(label);
  const HGDIOBJ old =
      ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageW(label, WM_GETFONT, 0, 0)));
  ::DrawTextW(dc, text.c_str(), -1, &needed, DT_CALCRECT | DT_NOPREFIX | flags);
  ::SelectObject(dc, old);
  ::ReleaseDC(label, dc);
  ::OffsetRect(&needed, area.left, area.top);
  return needed;
}

SIZE TextExtent(HWND control, const std::wstring& text) {
  const HDC dc = ::GetDC(control);
  const HGDIOBJ old =
      ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageW(control, WM_GETFONT, 0, 0)));
  SIZE extent{};
  ::GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
  TEXTMETRICW metrics{};
  ::GetTextMetricsW(dc, &metrics);
  ::SelectObject(dc, old);
  ::ReleaseDC(control, dc);
  return {extent.cx, metrics.tmHeight};
}

bool Contains(const RECT& outer, const RECT& inner) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

std::string Describe(const RECT& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + " " +
         std::to_string(r.right - r.left) + "x" + std::to_string(r.bottom - r.top);
}

TEST(Win32Layout, EveryControlAsLaidOut) {
  const auto form = ShownForm();
  const HWND window = form->Handle();

  // The window itself.
  RECT outer{};
  ::GetWindowRect(window, &outer);
  EXPECT_EQ(Describe(outer), "-3,107 328x241");
  EXPECT_EQ(WideTextOf(window), L"Zelvo Convertor");
  const LONG style = ::GetWindowLongW(window, GWL_STYLE);
  for (LONG bit : {WS_CAPTION, WS_SYSMENU, WS_THICKFRAME, WS_MINIMIZEBOX, WS_MAXIMIZEBOX}) {
    EXPECT_EQ(style & bit, bit) << std::hex << bit;
  }
  EXPECT_FALSE(::IsIconic(window));
  EXPECT_FALSE(::IsZoomed(window));
  EXPECT_EQ(ClassOf(window), L"TForm1");

  // The icon: one image of 32 x 32 with 256 colours, the window's too.
  const HRSRC group = ::FindResourceW(nullptr, kMainIcon, MAKEINTRESOURCEW(14));  // RT_GROUP_ICON
  ASSERT_NE(group, nullptr);
  const auto* directory = static_cast<const BYTE*>(::LockResource(::LoadResource(nullptr, group)));
  ASSERT_NE(directory, nullptr);
  EXPECT_EQ(directory[4] | directory[5] << 8, 1) << "one image";
  EXPECT_EQ(directory[6], 32) << "width";
  EXPECT_EQ(directory[7], 32) << "height";
  EXPECT_EQ(directory[8], 0) << "256 colours";
  EXPECT_EQ(directory[12] | directory[13] << 8, 8) << "bits per pixel";
  const HICON icon = reinterpret_cast<HICON>(::GetClassLongPtrW(window, GCLP_HICON));
  ASSERT_NE(icon, nullptr);
  ICONINFO info{};
  ASSERT_TRUE(::GetIconInfo(icon, &info));
  BITMAP bitmap{};
  ::GetObjectW(info.hbmColor, sizeof bitmap, &bitmap);
  EXPECT_EQ(bitmap.bmWidth, 32);
  EXPECT_EQ(bitmap.bmHeight, 32);
  ::DeleteObject(info.hbmColor);
  ::DeleteObject(info.hbmMask);

  // The controls, as the layout has them.
  const bool ms_sans_serif = SystemHasMsSansSerif();
  struct Control {
    HWND window;
    const layout::Control& layout;
    const wchar_t* class_name;
    bool tab_stop;
  };
  const Control controls[] = {
      {Of(*form).Label1, layout::kLabel1, L"Static", false},
      {Of(*form).Label2, layout::kLabel2, L"Static", false},
      {Of(*form).Label3, layout::kLabel3, L"Static", false},
      {Of(*form).Label4, layout::kLabel4, L"Static", false},
      {Of(*form).Button1, layout::kButton1, L"Button", true},
      {Of(*form).Edit1, layout::kEdit1, L"Edit", true},
      {Of(*form).Button2, layout::kButton2, L"Button", true},
      {Of(*form).ProgressBar1, layout::kProgressBar1, PROGRESS_CLASSW, false},
  };
  int last_id = 0;
  for (const Control& c : controls) {
    SCOPED_TRACE(c.layout.name);
    ASSERT_NE(c.window, nullptr);
    EXPECT_GT(::GetDlgCtrlID(c.window), last_id) << "numbered in the layout's order";
    last_id = ::GetDlgCtrlID(c.window);
    EXPECT_EQ(::GetParent(c.window), window);
    EXPECT_EQ(::lstrcmpiW(ClassOf(c.window).c_str(), c.class_name), 0);
    EXPECT_TRUE(::IsWindowVisible(c.window));
    const LONG control_style = ::GetWindowLongW(c.window, GWL_STYLE);
    EXPECT_EQ((control_style & WS_TABSTOP) != 0, c.tab_stop);
    // The bar draws no text: its text is its name to a screen reader.
    EXPECT_EQ(TextOf(c.window),
              c.layout.text != nullptr ? c.layout.text : layout::kProgressBar1AccessibleName);
    RECT expected{c.layout.left, c.layout.top, c.layout.left + c.layout.width,
                  c.layout.top + c.layout.height};
    if (c.window == Of(*form).Label1 && !ms_sans_serif) {
      // Sized to its text: 74 x 13 in "MS Sans Serif", else what the
      // stand-in needs.
      const SIZE text = TextExtent(c.window, L"File to Convert: ");
      expected.right = expected.left + text.cx;
      expected.bottom = expected.top + text.cy;
    }
    EXPECT_EQ(Describe(ClientRect(c.window)), Describe(expected));
  }
  // From the top: the other controls in the layout's order, then the
  // labels, under them, in the layout's order.
  std::vector<HWND> stacked;
  for (HWND child = ::GetWindow(window, GW_CHILD); child != nullptr;
       child = ::GetWindow(child, GW_HWNDNEXT)) {
    stacked.push_back(child);
  }
  // Label1, which overlaps nothing, stands just before Edit1, which it
  // names to a screen reader.
  EXPECT_EQ(stacked, (std::vector<HWND>{Of(*form).Button1, Of(*form).Label1, Of(*form).Edit1,
                                        Of(*form).Button2, Of(*form).ProgressBar1, Of(*form).Label2,
                                        Of(*form).Label3, Of(*form).Label4}));
  EXPECT_LT(ClientRect(Of(*form).Label1).right, ClientRect(Of(*form).Edit1).left);

  // Tab goes Browse, the name box, Exit and round again; Shift+Tab back.
  EXPECT_EQ(::GetNextDlgTabItem(window, Of(*form).Button1, FALSE), Of(*form).Edit1);
  EXPECT_EQ(::GetNextDlgTabItem(window, Of(*form).Edit1, FALSE), Of(*form).Button2);
  EXPECT_EQ(::GetNextDlgTabItem(window, Of(*form).Button2, FALSE), Of(*form).Button1);
  EXPECT_EQ(::GetNextDlgTabItem(window, Of(*form).Button1, TRUE), Of(*form).Button2);

  // The labels: left, wrapped where the layout wraps, the status line
  // centred; "&" draws as itself.
  const struct {
    HWND label;
    LONG type;
  } labels[] = {{Of(*form).Label1, SS_LEFTNOWORDWRAP},
                {Of(*form).Label2, SS_LEFT},
                {Of(*form).Label3, SS_LEFT},
                {Of(*form).Label4, SS_CENTER}};
  for (const auto& l : labels) {
    const LONG label_style = ::GetWindowLongW(l.label, GWL_STYLE);
    EXPECT_EQ(label_style & SS_TYPEMASK, l.type) << TextOf(l.label);
    EXPECT_NE(label_style & SS_NOPREFIX, 0) << TextOf(l.label);
  }
  EXPECT_NE(::GetWindowLongW(Of(*form).Edit1, GWL_STYLE) & ES_READONLY, 0);
  for (HWND button : {Of(*form).Button1, Of(*form).Button2}) {
    EXPECT_EQ(::GetWindowLongW(button, GWL_STYLE) & BS_TYPEMASK, BS_PUSHBUTTON);
  }
  EXPECT_NE(HIWORD(::SendMessageW(window, DM_GETDEFID, 0, 0)), DC_HASDEFID) << "no default button";
  EXPECT_EQ(::SendMessageW(Of(*form).ProgressBar1, PBM_GETRANGE, TRUE, 0), 0);
  EXPECT_EQ(::SendMessageW(Of(*form).ProgressBar1, PBM_GETRANGE, FALSE, 0), 100);
  EXPECT_EQ(BarPosition(*form), 0);

  // Fonts: "MS Sans Serif" at 11 pixels where the system has it, the status
  // line bold at 13; a stand-in no larger.
  const LOGFONTW font = FontOf(Of(*form).Label1);
  if (ms_sans_serif) {
    EXPECT_STREQ(font.lfFaceName, L"MS Sans Serif");
    EXPECT_EQ(font.lfHeight, -11);
    EXPECT_EQ(FontOf(Of(*form).Label4).lfHeight, -13);
  }
  EXPECT_LT(font.lfHeight, 0) << "a character height";
  EXPECT_GE(font.lfHeight, -11);
  EXPECT_LT(font.lfWeight, FW_BOLD);
  for (HWND control : {Of(*form).Label2, Of(*form).Label3, Of(*form).Button1, Of(*form).Edit1,
                       Of(*form).Button2}) {
    EXPECT_EQ(::SendMessageW(control, WM_GETFONT, 0, 0),
              ::SendMessageW(Of(*form).Label1, WM_GETFONT, 0, 0));
  }
  EXPECT_GE(FontOf(Of(*form).Label4).lfHeight, -13);
  EXPECT_GE(FontOf(Of(*form).Label4).lfWeight, FW_BOLD);

  // Every text fits its box, clear of the other controls.
  struct Shown {
    HWND label;
    std::wstring text;
    UINT flags;
  };
  const Shown shown[] = {
      {Of(*form).Label1, Utf8ToWide(layout::kLabel1.text), DT_SINGLELINE},
      {Of(*form).Label2, Utf8ToWide(layout::kLabel2.text), DT_WORDBREAK},
      {Of(*form).Label3, Utf8ToWide(layout::kLabel3.text), DT_WORDBREAK},
      {Of(*form).Label4, L"Converting", DT_SINGLELINE},
      {Of(*form).Label4, L"Converting - 100%", DT_SINGLELINE},
      {Of(*form).Label4, L"klaar", DT_SINGLELINE},
  };
  for (const Shown& s : shown) {
    const RECT text = TextArea(s.label, s.text, s.flags);
    EXPECT_TRUE(Contains(ClientRect(s.label), text))
        << "the text needs " << Describe(text) << " in " << Describe(ClientRect(s.label));
    for (HWND other :
         {Of(*form).Button1, Of(*form).Edit1, Of(*form).Button2, Of(*form).ProgressBar1}) {
      RECT overlap{};
      const RECT other_box = ClientRect(other);
      EXPECT_FALSE(::IntersectRect(&overlap, &text, &other_box));
    }
  }

  // Where the labels' boxes reach into the bar's (Label3's last row is the
  // bar's first), the bar shows whole, whichever of them draws last: its
  // frame's top row as its bottom row.
  for (HWND last : {Of(*form).ProgressBar1, Of(*form).Label3}) {
    ::RedrawWindow(last, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    const HDC screen = ::GetDC(window);
    const RECT bar = ClientRect(Of(*form).ProgressBar1);
    for (int x : {bar.left + 20, (bar.left + bar.right) / 2, bar.right - 20}) {
      EXPECT_EQ(::GetPixel(screen, x, bar.top), ::GetPixel(screen, x, bar.bottom - 1))
          << "at " << x << " after " << TextOf(last);
    }
    ::ReleaseDC(window, screen);
  }

  // The status line is black on this light window, the other labels in the
  // system's window-text colour.
  const HDC dc = ::CreateCompatibleDC(nullptr);
  ::SendMessageW(window, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                 reinterpret_cast<LPARAM>(Of(*form).Label4));
  EXPECT_EQ(::GetTextColor(dc), RGB(0, 0, 0));
  ::SendMessageW(window, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                 reinterpret_cast<LPARAM>(Of(*form).Label2));
  EXPECT_EQ(::GetTextColor(dc), ::GetSysColor(COLOR_WINDOWTEXT));
  ::DeleteDC(dc);
}

// ---------------------------------------------------------------------------
// Converting through the dialog.

TEST(Win32Browse, ConvertsTheCollectionOfTheTypedName) {
  const NewFiles expected = ConvertedSmallCollection();
  struct Case {
    const char* typed;  // in the collection's folder
    const char* shown;  // in Edit1
  };
  const Case cases[] = {
      {"music.alb", "music.alb"},     {"music.ndx", "music.ndx"},  // another file of the collection
      {"music.gone", "music.gone"},    // no such file, but the collection's base name
      {"music", "music.alb"},          // a name without extension gets ".alb"
      {"music.x.alb", "music.x.alb"},  // the base name ends at the first dot
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    TempFolder collection, elsewhere;
    SmallCollection().Write(collection.path());
    const auto old_files = ReadOldFiles(collection.path());
    InFolder in(elsewhere.path());
    const auto form = ShownForm();

    const BrowseOutcome outcome = Browse(*form, Native(collection.File(c.typed)));

    ASSERT_TRUE(outcome.dialog_seen);
    EXPECT_EQ(outcome.field_on_open, "") << "the name field is empty the first time";
    EXPECT_EQ(outcome.filters, std::vector<std::string>{"Zelvo 1.00 files"});
    EXPECT_EQ(outcome.selected_filter, 0);
    EXPECT_FALSE(outcome.read_only_box_shown);
    EXPECT_TRUE(outcome.window_disabled) << "the dialog is modal";
    EXPECT_FALSE(outcome.box.seen) << std::string(outcome.box.text.begin(), outcome.box.text.end());
    EXPECT_EQ(TextOf(Of(*form).Edit1), c.shown);
    EXPECT_EQ(TextOf(Of(*form).Label4), "klaar");
    EXPECT_EQ(BarPosition(*form), 100);
    ASSERT_FALSE(outcome.reports.empty());
    int last = 0;
    for (const Report& r : outcome.reports) {
      SCOPED_TRACE(r.percent);
      EXPECT_GT(r.percent, last);
      EXPECT_EQ(r.status, "Converting - " + std::to_string(r.percent) + "%");
      EXPECT_TRUE(r.status_drawn) << "the status line is drawn at once";
      EXPECT_TRUE(r.drawn_before_next) << "the bar is drawn at once";
      EXPECT_TRUE(r.window_drawn) << "the whole window was drawn before";
      EXPECT_TRUE(r.wait_cursor);
      EXPECT_TRUE(r.bar_whole) << "the bar was drawn with the window";
      last = r.percent;
    }
    EXPECT_EQ(last, 100);
    EXPECT_FALSE(outcome.wait_cursor_after);
    EXPECT_TRUE(ReadNewFiles(collection.path()) == expected);
    EXPECT_TRUE(ReadOldFiles(collection.path()) == old_files);
    EXPECT_FALSE(AnyNewFile(elsewhere.path()));
  }
}

// Folders and files of any name, in or beyond the ANSI code page (1252
// here): the name goes from the dialog to the conversion and to Edit1 as
// the user chose it, and the conversion writes into the chosen folder.
TEST(Win32Browse, ConvertsInFoldersAndFilesOfAnyName) {
  const NewFiles expected = ConvertedSmallCollection();
  struct Case {
    const char* folder;
    const char* base;   // of the collection's files
    const char* typed;  // in the dialog, in the folder
  };
  const Case cases[] = {
      {"Caf\xC3\xA9", "caf\xC3\xA9", "caf\xC3\xA9.alb"},                       // in 1252
      {"\xD0\x9C\xD1\x83\xD0\xB7\xD1\x8B\xD0\xBA\xD0\xB0", "M\xC3\xBCllerin",  // Музыка
       "M\xC3\xBCllerin.alb"},
      {"\xE9\x9F\xB3\xE6\xA5\xBD", "\xE3\x83\xA9\xE3\x82\xA4\xE3\x83\x96\xE3\x83\xA9\xE3\x83\xAA",
       "\xE3\x83\xA9\xE3\x82\xA4\xE3\x83\x96\xE3\x83\xA9\xE3\x83\xAA.alb"},  // 音楽, ライブラリ
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    TempFolder top, elsewhere;
    const std::string folder = top.File(c.folder);
    ASSERT_TRUE(std::filesystem::create_directory(testing::FsPath(folder)));
    SmallCollection().Write(folder, c.base);
    // A collection under the name that the code page's look-alike makes of
    // it, which the conversion must leave alone.
    testing::OldCollection other = SmallCollection();
    other.AddAlbum("Other");
    other.Write(folder, "cafe");
    InFolder in(elsewhere.path());
    const auto form = ShownForm();

    const BrowseOutcome outcome = Browse(*form, Native(folder + "/" + c.typed));

    ASSERT_TRUE(outcome.dialog_seen);
    EXPECT_FALSE(outcome.box.seen) << WideToUtf8(outcome.box.text);
    EXPECT_EQ(TextOf(Of(*form).Edit1), c.typed);
    EXPECT_EQ(TextOf(Of(*form).Label4), "klaar");
    EXPECT_TRUE(ReadNewFiles(folder, c.base) == expected);
    EXPECT_FALSE(testing::FileExists(folder + "/cafe.dx"));
    EXPECT_FALSE(AnyNewFile(elsewhere.path()));
  }
}

TEST(Win32Browse, CancelChangesNothingAndTheDialogKeepsTheChosenName) {
  TempFolder collection;
  SmallCollection().Write(collection.path());
  const KeepFolder keep;
  const std::string chosen = Native(collection.File("music.alb"));
  const auto form = ShownForm();

  const BrowseOutcome first = Browse(*form, Native(collection.File("music.ndx")), Answer::kCancel);
  ASSERT_TRUE(first.dialog_seen);
  EXPECT_EQ(first.field_on_open, "");
  EXPECT_EQ(TextOf(Of(*form).Edit1), " ");
  EXPECT_EQ(TextOf(Of(*form).Label4), " ");
  EXPECT_EQ(BarPosition(*form), 0);
  EXPECT_TRUE(first.reports.empty());
  EXPECT_FALSE(AnyNewFile(collection.path()));

  // Typed without extension, the name gets one: the choice differs from
  // what was typed.
  Browse(*form, Native(collection.File("music")));
  ASSERT_EQ(TextOf(Of(*form).Label4), "klaar");
  ASSERT_EQ(TextOf(Of(*form).Edit1), "music.alb");
  RemoveNewFiles(collection.path());

  // Opened again, the dialog shows the full name, as the system's dialog
  // shows one: its folder, and the name in the field.  Cancelled, it keeps
  // it, whatever was typed before the cancel.
  for (int opening = 2; opening <= 3; ++opening) {
    SCOPED_TRACE(opening);
    const BrowseOutcome again = Browse(*form, "other.alb", Answer::kCancel);
    ASSERT_TRUE(again.dialog_seen);
    EXPECT_EQ(again.field_on_open, "music.alb");
    EXPECT_TRUE(SameFolder(again.folder_on_open, collection.path())) << again.folder_on_open;
    EXPECT_EQ(Of(*form).OpenDialog1->FileName(), chosen);
    EXPECT_FALSE(again.box.seen);
    EXPECT_TRUE(again.reports.empty());
    EXPECT_EQ(TextOf(Of(*form).Edit1), "music.alb");
    EXPECT_EQ(TextOf(Of(*form).Label4), "klaar");
    EXPECT_EQ(BarPosition(*form), 100);
    EXPECT_FALSE(AnyNewFile(collection.path()));
  }
}

// ---------------------------------------------------------------------------
// Failures, through the system's message box.

TEST(Win32Errors, AFailureIsShownInTheSystemBoxAndTheWindowStaysUsable) {
  const NewFiles expected = ConvertedSmallCollection();
  for (const WindowFailure& c : WindowFailures()) {
    SCOPED_TRACE(c.name);
    TempFolder good, bad;
    SmallCollection().Write(good.path());
    SmallCollection().Write(bad.path());
    c.spoil(bad);
    const KeepFolder keep;
    const auto form = ShownForm();
    Browse(*form, Native(good.File("music.alb")));
    ASSERT_EQ(BarPosition(*form), 100);

    const std::string chosen = Native(bad.File("music.alb"));
    const BrowseOutcome failed = Browse(*form, chosen);

    ASSERT_TRUE(failed.box.seen);
    EXPECT_EQ(failed.box.text, Utf8ToWide(c.text));
    EXPECT_EQ(failed.box.caption, L"Zelvo Convertor");
    EXPECT_TRUE(failed.box.stop_icon);
    EXPECT_EQ(failed.box.buttons, std::vector<std::wstring>{L"OK (IDOK)"});
    EXPECT_TRUE(failed.box.window_disabled) << "the box is modal";
    EXPECT_FALSE(failed.box.wait_cursor) << "the wait cursor goes before the box shows";
    EXPECT_FALSE(failed.wait_cursor_after);
    EXPECT_TRUE(::IsWindowEnabled(form->Handle())) << "usable again";
    EXPECT_EQ(TextOf(Of(*form).Edit1), "music.alb");
    EXPECT_EQ(TextOf(Of(*form).Label4), c.status);
    EXPECT_EQ(BarPosition(*form), c.bar);
    EXPECT_EQ(failed.reports.size(), c.index_records);
    EXPECT_EQ(LeftBehindMismatch(c, bad.path()), "");

    // Mended, the same collection converts at once.
    ExpectMendedCollectionConverts(*form, bad.path(), expected);
  }
}

// ---------------------------------------------------------------------------
// The keyboard, through the system's input queue.

void SendKeys(const std::vector<WORD>& down_then_up) {
  std::vector<INPUT> inputs;
  for (WORD key : down_then_up) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = key;
    inputs.push_back(input);
  }
  for (auto key = down_then_up.rbegin(); key != down_then_up.rend(); ++key) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = *key;
    input.ki.dwFlags = KEYEVENTF_KEYUP;
    inputs.push_back(input);
  }
  ::SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

TEST(Win32Keys, TabMovesTheFocusAndSpaceOrEnterClickAFocusedButton) {
  struct Case {
    const char* name;
    HWND TForm1Access::*start;
    std::vector<std::vector<WORD>> keys;  // one after the other, each pressed together
    HWND TForm1Access::*focus_after;      // nullptr: no control of the window
    bool opens_dialog, closes;
  };
  const Case cases[] = {
      {"Tab on Browse", &TForm1Access::Button1, {{VK_TAB}}, &TForm1Access::Edit1, false, false},
      {"Tab on the name box",
       &TForm1Access::Edit1,
       {{VK_TAB}},
       &TForm1Access::Button2,
       false,
       false},
      {"Tab on Exit", &TForm1Access::Button2, {{VK_TAB}}, &TForm1Access::Button1, false, false},
      {"Shift+Tab on Browse",
       &TForm1Access::Button1,
       {{VK_SHIFT, VK_TAB}},
       &TForm1Access::Button2,
       false,
       false},
      {"Space on Browse",
       &TForm1Access::Button1,
       {{VK_SPACE}},
       &TForm1Access::Button1,
       true,
       false},
      {"Return on Browse",
       &TForm1Access::Button1,
       {{VK_RETURN}},
       &TForm1Access::Button1,
       true,
       false},
      {"Return on Exit", &TForm1Access::Button2, {{VK_RETURN}}, nullptr, false, true},
      {"Space on Exit", &TForm1Access::Button2, {{VK_SPACE}}, nullptr, false, true},
      {"Ctrl+Return on Exit",
       &TForm1Access::Button2,
       {{VK_CONTROL, VK_RETURN}},
       &TForm1Access::Button2,
       false,
       false},
      {"Return on the name box",
       &TForm1Access::Edit1,
       {{VK_RETURN}},
       &TForm1Access::Edit1,
       false,
       false},
      {"Alt+F4", &TForm1Access::Button1, {{VK_MENU, VK_F4}}, nullptr, false, true},
      {"Close in the system menu",
       &TForm1Access::Button1,
       {{VK_MENU, VK_SPACE}, {'C'}},
       nullptr,
       false,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto form = ShownForm();
    ASSERT_EQ(::GetForegroundWindow(), form->Handle());
    ::SetFocus(Of(*form).*c.start);
    WhenUp dialog(form->Handle(), Box::kFileDialog, [](HWND d) { Press(d, IDCANCEL); });
    // All at once: a menu that comes up takes the rest of the keys in a
    // loop of its own.
    for (const std::vector<WORD>& chord : c.keys) SendKeys(chord);
    const HWND expected_focus = c.focus_after != nullptr ? Of(*form).*c.focus_after : nullptr;
    PumpUntil(
        *form,
        [&] {
          return c.closes ? form->Handle() == nullptr
                          : (!c.opens_dialog || dialog.seen()) && ::GetFocus() == expected_focus;
        },
        3000);
    Pump(*form, 100);  // nothing more comes of it
    EXPECT_EQ(dialog.seen(), c.opens_dialog);
    EXPECT_EQ(form->Handle() == nullptr, c.closes);
    if (!c.closes) {
      EXPECT_EQ(::GetFocus(), expected_focus);
      EXPECT_EQ(TextOf(Of(*form).Label4), " ");
      // A focused button wears the default's border, as buttons do on
      // Windows; no other becomes the default.
      for (HWND button : {Of(*form).Button1, Of(*form).Button2}) {
        if (button == ::GetFocus()) continue;
        EXPECT_EQ(::GetWindowLongW(button, GWL_STYLE) & BS_TYPEMASK, BS_PUSHBUTTON);
      }
      EXPECT_NE(HIWORD(::SendMessageW(form->Handle(), DM_GETDEFID, 0, 0)), DC_HASDEFID);
    }
  }
}

// ---------------------------------------------------------------------------
// A file given to the program, as Explorer's "Open with" gives it.

// What came of ConvertFileWhenShown(name), the message loop running; an
// error box that comes up is read and dismissed with OK.
struct OpenedOutcome {
  SeenBox box;
  std::vector<Report> reports;
};

OpenedOutcome OpenWith(TForm1& form, const std::string& name) {
  OpenedOutcome outcome;
  WhenUp dialog(form.Handle(), Box::kFileDialog, [](HWND d) {
    ADD_FAILURE() << "the dialog came up for a given file";
    Press(d, IDCANCEL);
  });
  WhenUp box(form.Handle(), Box::kMessageBox, [&](HWND b) {
    outcome.box = ReadBox(b, form.Handle());
    Press(b, IDOK);
  });
  BarWatch watch(form);
  form.ConvertFileWhenShown(name);
  EXPECT_TRUE(watch.reports().empty()) << "the conversion waits for the message loop";
  // The conversion runs, and its error box comes and goes, inside the
  // posted message's handler.
  PumpUntil(
      form, [&] { return TextOf(Of(form).Label4) != " "; }, kDialogTimeoutMs);
  Pump(form, 100);
  outcome.reports = watch.reports();
  return outcome;
}

TEST(Win32OpenWith, AGivenFileConvertsItsCollectionAsIfChosenInTheDialog) {
  const NewFiles expected = ConvertedSmallCollection();
  struct Case {
    const char* folder;  // of the collection, in the test's folder; "" for the folder itself
    const char* base;    // of the collection's files
    bool from_inside;    // the program starts in the collection's folder, else beside it
    std::function<std::string(const std::string& folder)> given;
    const char* shown;  // in Edit1
  };
  const Case cases[] = {
      {"", "music", true, [](const std::string&) { return std::string("music.alb"); }, "music.alb"},
      {"", "music", false, [](const std::string& f) { return Native(f + "/music.ndx"); },
       "music.ndx"},
      {"", "music", false, [](const std::string& f) { return f + "/music.sng"; }, "music.sng"},
      {"", "music", true, [](const std::string&) { return std::string(".\\music"); }, "music.alb"},
      {"\xD0\x9C\xD1\x83\xD0\xB7\xD1\x8B\xD0\xBA\xD0\xB0", "caf\xC3\xA9", false,  // Музыка, café
       [](const std::string& f) { return Native(f + "/caf\xC3\xA9.alb"); }, "caf\xC3\xA9.alb"},
  };
  for (const Case& c : cases) {
    TempFolder top, elsewhere;
    const std::string folder = *c.folder == '\0' ? top.path() : top.File(c.folder);
    SCOPED_TRACE(c.given(folder));
    if (*c.folder != '\0') {
      ASSERT_TRUE(std::filesystem::create_directory(testing::FsPath(folder)));
    }
    SmallCollection().Write(folder, c.base);
    const auto old_files = ReadOldFiles(folder, c.base);
    const KeepFolder keep;
    InFolder in(c.from_inside ? folder : elsewhere.path());
    const auto form = ShownForm();

    const OpenedOutcome outcome = OpenWith(*form, c.given(folder));

    EXPECT_FALSE(outcome.box.seen) << WideToUtf8(outcome.box.text);
    EXPECT_EQ(TextOf(Of(*form).Edit1), c.shown);
    EXPECT_EQ(TextOf(Of(*form).Label4), "klaar");
    EXPECT_EQ(BarPosition(*form), 100);
    ASSERT_FALSE(outcome.reports.empty());
    EXPECT_EQ(outcome.reports.back().percent, 100);
    for (const Report& r : outcome.reports) {
      EXPECT_TRUE(r.window_drawn) << "the whole window was drawn before";
      EXPECT_TRUE(r.wait_cursor);
    }
    EXPECT_TRUE(ReadNewFiles(folder, c.base) == expected);
    EXPECT_TRUE(ReadOldFiles(folder, c.base) == old_files);
    EXPECT_FALSE(AnyNewFile(elsewhere.path()));

    // The dialog then opens in the file's folder with its full name.
    const std::string full = Native(folder + "/" + c.shown);
    EXPECT_EQ(Of(*form).OpenDialog1->FileName(), full);
    const BrowseOutcome again = Browse(*form, "", Answer::kCancel);
    ASSERT_TRUE(again.dialog_seen);
    EXPECT_EQ(again.field_on_open, c.shown);
    EXPECT_TRUE(SameFolder(again.folder_on_open, folder)) << again.folder_on_open;
  }
}

TEST(Win32OpenWith, AGivenFileThatFailsShowsTheErrorBoxAndTheWindowStaysUsable) {
  const NewFiles expected = ConvertedSmallCollection();
  for (const WindowFailure& c : WindowFailures()) {
    SCOPED_TRACE(c.name);
    TempFolder bad;
    SmallCollection().Write(bad.path());
    c.spoil(bad);
    const KeepFolder keep;
    const auto form = ShownForm();

    const OpenedOutcome failed = OpenWith(*form, Native(bad.File("music.alb")));

    ASSERT_TRUE(failed.box.seen);
    EXPECT_EQ(failed.box.text, Utf8ToWide(c.text));
    EXPECT_EQ(failed.box.caption, L"Zelvo Convertor");
    EXPECT_TRUE(failed.box.stop_icon);
    EXPECT_TRUE(failed.box.window_disabled) << "the box is modal";
    EXPECT_FALSE(failed.box.wait_cursor);
    EXPECT_TRUE(::IsWindowEnabled(form->Handle())) << "usable again";
    EXPECT_EQ(TextOf(Of(*form).Edit1), "music.alb");
    EXPECT_EQ(TextOf(Of(*form).Label4), c.status);
    EXPECT_EQ(failed.reports.size(), c.index_records);
    EXPECT_EQ(LeftBehindMismatch(c, bad.path()), "");

    // Mended, the same collection converts through the dialog, which opens
    // with the given name.
    ExpectMendedCollectionConverts(*form, bad.path(), expected);
  }
}

// ---------------------------------------------------------------------------
// What a screen reader reads, through the system's accessibility layer.

// IAccessible's IID.  MinGW's import library has it as data of oleacc.dll,
// which a static link reads wrongly.
constexpr GUID kAccessibleInterface = {
    0x618736e0, 0x3c3d, 0x11cf, {0x81, 0x0c, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

bool UnderWine() {
  return ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

// COM on the test's thread while it lives.
class WithCom {
 public:
  WithCom() : result_(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
  ~WithCom() {
    if (SUCCEEDED(result_)) ::CoUninitialize();
  }
  WithCom(const WithCom&) = delete;
  WithCom& operator=(const WithCom&) = delete;

 private:
  HRESULT result_;
};

// A control as the accessibility layer presents it to a screen reader.
struct Presented {
  bool found = false;
  std::string name;  // "" when it has none
  long role = -1;
};

Presented PresentedOf(HWND control) {
  Presented presented;
  IAccessible* accessible = nullptr;
  if (FAILED(::AccessibleObjectFromWindow(control, static_cast<DWORD>(OBJID_CLIENT),
                                          kAccessibleInterface,
                                          reinterpret_cast<void**>(&accessible)))) {
    return presented;
  }
  presented.found = true;
  VARIANT self{};
  self.vt = VT_I4;
  self.lVal = CHILDID_SELF;
  BSTR name = nullptr;
  if (accessible->get_accName(self, &name) == S_OK && name != nullptr) {
    presented.name = WideToUtf8(name);
  }
  ::SysFreeString(name);
  VARIANT role{};
  if (SUCCEEDED(accessible->get_accRole(self, &role)) && role.vt == VT_I4) {
    presented.role = role.lVal;
  }
  ::VariantClear(&role);
  accessible->Release();
  return presented;
}

// A label's name as a screen reader says it: the text without the colon
// and blanks that end it.
std::string Spoken(std::string name) {
  while (!name.empty() && (name.back() == ' ' || name.back() == ':')) name.pop_back();
  return name;
}

TEST(Win32Accessibility, TheNameBoxAndTheBarAreNamedAndTheStatusLineReadsAsShown) {
  const WithCom com;
  TempFolder collection;
  SmallCollection().Write(collection.path());
  const KeepFolder keep;
  const auto form = ShownForm();

  const Presented edit = PresentedOf(Of(*form).Edit1);
  ASSERT_TRUE(edit.found);
  EXPECT_EQ(Spoken(edit.name), layout::kEdit1AccessibleName) << edit.name;
  EXPECT_EQ(edit.role, ROLE_SYSTEM_TEXT);

  // Windows presents the bar as one; Wine as a plain window's client area.
  const Presented bar = PresentedOf(Of(*form).ProgressBar1);
  ASSERT_TRUE(bar.found);
  EXPECT_EQ(bar.name, layout::kProgressBar1AccessibleName);
  EXPECT_EQ(bar.role, UnderWine() ? ROLE_SYSTEM_CLIENT : ROLE_SYSTEM_PROGRESSBAR);

  // The buttons by their captions, the status line by what it shows.
  EXPECT_EQ(PresentedOf(Of(*form).Button1).name, "Browse");
  EXPECT_EQ(PresentedOf(Of(*form).Button2).name, "Exit");
  Browse(*form, Native(collection.File("music.alb")));
  EXPECT_EQ(PresentedOf(Of(*form).Label4).name, "klaar");
  EXPECT_EQ(Spoken(PresentedOf(Of(*form).Edit1).name), layout::kEdit1AccessibleName)
      << "the box's name is its label's, not the file's";
}

// The changes of a window's name that the system tells of while it lives.
class NameChanges {
 public:
  explicit NameChanges(HWND window) {
    Watched() = window;
    Seen().clear();
    hook_ =
        ::SetWinEventHook(EVENT_OBJECT_NAMECHANGE, EVENT_OBJECT_NAMECHANGE, nullptr,
                          &NameChanges::Tell, ::GetCurrentProcessId(), 0, WINEVENT_OUTOFCONTEXT);
  }
  ~NameChanges() {
    if (hook_ != nullptr) ::UnhookWinEvent(hook_);
    Watched() = nullptr;
  }
  NameChanges(const NameChanges&) = delete;
  NameChanges& operator=(const NameChanges&) = delete;

  bool hooked() const { return hook_ != nullptr; }
  // Each change of the window's client object, in order: the text it
  // showed when the change was told.
  const std::vector<std::string>& seen() const { return Seen(); }

 private:
  static HWND& Watched() {
    static HWND watched = nullptr;
    return watched;
  }
  static std::vector<std::string>& Seen() {
    static std::vector<std::string> seen;
    return seen;
  }
  static void CALLBACK Tell(HWINEVENTHOOK, DWORD, HWND window, LONG object, LONG child, DWORD,
                            DWORD) {
    if (window == Watched() && object == OBJID_CLIENT && child == CHILDID_SELF) {
      Seen().push_back(TextOf(window));
    }
  }

  HWINEVENTHOOK hook_ = nullptr;
};

TEST(Win32Accessibility, EveryNewStatusIsToldToAScreenReader) {
  TempFolder collection, bad;
  SmallCollection().Write(collection.path());
  const KeepFolder keep;
  const auto form = ShownForm();
  const NameChanges changes(Of(*form).Label4);
  ASSERT_TRUE(changes.hooked());
  Pump(*form, 100);
  EXPECT_TRUE(changes.seen().empty()) << "nothing changed yet";

  const BrowseOutcome outcome = Browse(*form, Native(collection.File("music.alb")));
  Pump(*form, 200);  // the system tells of them when the thread takes messages

  // "Converting", each report, "klaar": each change at least once, the last
  // last.  The system tells of them once the conversion lets the thread take
  // messages, so each change reads the text shown by then.
  ASSERT_FALSE(outcome.reports.empty());
  EXPECT_GE(changes.seen().size(), outcome.reports.size() + 2);
  ASSERT_FALSE(changes.seen().empty());
  EXPECT_EQ(changes.seen().back(), "klaar");
  EXPECT_TRUE(std::all_of(changes.seen().begin(), changes.seen().end(),
                          [](const std::string& text) { return text == "klaar"; }));

  // A failure's status is told too.
  const std::size_t before = changes.seen().size();
  Browse(*form, Native(bad.File("missing.alb")));
  Pump(*form, 200);
  EXPECT_GT(changes.seen().size(), before);
  EXPECT_EQ(TextOf(Of(*form).Label4), "Converting");
}

}  // namespace
}  // namespace zelvo
