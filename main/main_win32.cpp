#include "main/main_win32.h"

#include <commctrl.h>
#include <oleacc.h>

#include <algorithm>
#include <cstddef>
#include <span>
#include <stdexcept>
#include <utility>
#include <vector>

#include "main/form_layout.h"
#include "storage/path.h"
#include "storage/wide_win32.h"

namespace zelvo {
namespace {

// The dialog's one filter: description and pattern, the list ended by the
// array's own NUL after the pattern's.
constexpr wchar_t kFilter[] = L"Zelvo 1.00 files\0*.alb\0";
// The extension for a name typed without one.  The system's dialog wants it
// without star and dot; given "*.alb", Wine takes the filter's extension
// instead and Windows documents no meaning.
constexpr wchar_t kDefaultExtension[] = L"alb";
// Room for the longest name the system's paths allow.
constexpr DWORD kNameCapacity = 32768;

// Posted to the window by ConvertFileWhenShown.
constexpr UINT kConvertGivenFile = WM_APP + 1;

// The Dynamic Annotation service of the system's accessibility layer, its
// interface, and the property of an object's name.  MinGW's import library
// carries no CLSID of it, and its IID_IAccessible is an import of data that
// a static link reads wrongly.
constexpr GUID kAccPropServicesClass = {
    0xb5f8350b, 0x0548, 0x48b1, {0xa6, 0xee, 0x88, 0xbd, 0x00, 0xb4, 0xa5, 0xe7}};
constexpr GUID kAccPropServicesInterface = {
    0x6e26e776, 0x04f0, 0x495d, {0x80, 0xe4, 0x33, 0x30, 0x35, 0x2e, 0x31, 0x69}};
constexpr GUID kAccessibleNameProperty = {
    0x608d3df8, 0x8128, 0x4aa7, {0xa4, 0x28, 0xf5, 0x5e, 0x49, 0x26, 0x72, 0x91}};

}  // namespace

struct TForm1::ControlTable {
  // A control of the layout as this window creates it.
  struct Win32Control {
    const layout::Control* layout;
    HWND TForm1::*member;
    const wchar_t* class_name;
    DWORD style;
    DWORD ex_style;
    int id;
  };

  // The layout's controls, in its order.  No caption carries an
  // accelerator: the labels draw "&" as it is.
  static constexpr Win32Control kControls[] = {
      {&layout::kLabel1, &TForm1::Label1, L"STATIC", SS_LEFTNOWORDWRAP | SS_NOPREFIX, 0, 101},
      {&layout::kLabel2, &TForm1::Label2, L"STATIC", SS_LEFT | SS_NOPREFIX, 0, 102},
      {&layout::kLabel3, &TForm1::Label3, L"STATIC", SS_LEFT | SS_NOPREFIX, 0, 103},
      {&layout::kLabel4, &TForm1::Label4, L"STATIC", SS_CENTER | SS_NOPREFIX, 0, 104},
      // Plain push buttons: neither is the window's default.
      {&layout::kButton1, &TForm1::Button1, L"BUTTON", BS_PUSHBUTTON | WS_TABSTOP, 0, 105},
      {&layout::kEdit1, &TForm1::Edit1, L"EDIT",
       ES_LEFT | ES_AUTOHSCROLL | ES_READONLY | WS_TABSTOP, WS_EX_CLIENTEDGE, 106},
      {&layout::kButton2, &TForm1::Button2, L"BUTTON", BS_PUSHBUTTON | WS_TABSTOP, 0, 107},
      // A place in the tab order, but no focus.
      {&layout::kProgressBar1, &TForm1::ProgressBar1, PROGRESS_CLASSW, 0, 0, 108},
  };

  static constexpr bool InLayoutOrder() {
    if (std::size(kControls) != std::size(layout::kControls)) return false;
    for (std::size_t i = 0; i < std::size(kControls); ++i) {
      if (kControls[i].layout != layout::kControls[i]) return false;
    }
    return true;
  }
};

namespace {

std::wstring Widen(const char* text) { return Utf8ToWide(text != nullptr ? text : ""); }

HFONT MakeFont(const std::wstring& family, int pixels, bool bold) {
  return ::CreateFontW(-pixels, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE,
                       DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                       DEFAULT_PITCH | FF_SWISS, family.c_str());
}

// The face that the system draws font with.
std::wstring FaceOf(HDC dc, HFONT font) {
  const HGDIOBJ old = ::SelectObject(dc, font);
  wchar_t face[LF_FACESIZE] = {};
  ::GetTextFaceW(dc, LF_FACESIZE, face);
  ::SelectObject(dc, old);
  return face;
}

// A length of the 96-DPI layout at dpi.
int AtDpi(int pixels, int dpi) { return ::MulDiv(pixels, dpi, 96); }

// Whether every text, laid out as the labels lay it out, fits its box at
// dpi in font.
bool TextsFit(HDC dc, HFONT font, std::span<const layout::FittedText> texts, int dpi) {
  const HGDIOBJ old = ::SelectObject(dc, font);
  bool fit = true;
  for (const layout::FittedText& t : texts) {
    const int width = AtDpi(t.label->width, dpi), height = AtDpi(t.label->height, dpi);
    RECT needed{0, 0, width, height};
    ::DrawTextW(
        dc, Widen(t.text).c_str(), -1, &needed,
        DT_CALCRECT | DT_NOPREFIX | DT_LEFT | (t.label->word_wrap ? DT_WORDBREAK : DT_SINGLELINE));
    fit = fit && needed.right <= width && needed.bottom <= height;
  }
  ::SelectObject(dc, old);
  return fit;
}

// The families to try: "MS Sans Serif", which Windows has, then the
// system's own message font.
std::vector<std::wstring> WindowFamilies() {
  std::vector<std::wstring> families{Widen(layout::kFontFamily)};
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  if (::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0) &&
      metrics.lfMessageFont.lfFaceName[0] != L'\0') {
    families.emplace_back(metrics.lfMessageFont.lfFaceName);
  }
  return families;
}

// The font of FitFont at dpi: the first family that the system has and in
// which every text fits its box at the given character height (the
// layout's, at dpi); or, when none does, the last family (or what the
// system draws for it) at the largest smaller height at which they fit.
// nullptr when the system makes no font.
HFONT FittingFont(HDC dc, const std::vector<std::wstring>& families, int layout_pixels, bool bold,
                  std::span<const layout::FittedText> texts, int dpi) {
  const int pixels = AtDpi(layout_pixels, dpi);
  auto fits = [&](std::size_t family, int height, bool as_is) {
    HFONT font = MakeFont(families[family], height, bold);
    if (font == nullptr) return false;
    const bool fit =
        (!as_is || ::lstrcmpiW(FaceOf(dc, font).c_str(), families[family].c_str()) == 0) &&
        TextsFit(dc, font, texts, dpi);
    ::DeleteObject(font);
    return fit;
  };
  // Whether the system has the family is asked with the texts' measure, at
  // the layout's height: a font that stands in for another has its name.
  const FontFit fit = FitFont(
      families.size(), pixels, [&](std::size_t family) { return fits(family, pixels, true); },
      [&](std::size_t family, int height) { return fits(family, height, false); });
  return MakeFont(families[fit.family], fit.pixels, bold);
}

// The status line's colour (StatusColour) on the window's face.
COLORREF StatusTextColour() {
  auto rgb = [](COLORREF c) { return Rgb{GetRValue(c), GetGValue(c), GetBValue(c)}; };
  const Rgb colour =
      StatusColour(rgb(::GetSysColor(COLOR_BTNFACE)), rgb(::GetSysColor(COLOR_WINDOWTEXT)));
  return RGB(colour.red, colour.green, colour.blue);
}

// The system's pixels per inch: the screen's, for a window that has not
// been told of its monitor's yet.
int SystemDpi() {
  const HDC screen = ::GetDC(nullptr);
  const int dpi = screen != nullptr ? ::GetDeviceCaps(screen, LOGPIXELSY) : 96;
  if (screen != nullptr) ::ReleaseDC(nullptr, screen);
  return dpi > 0 ? dpi : 96;
}

// The frame and caption of a window of style at dpi: how much larger than
// its client area it is.  Windows 10 tells it for any DPI; an older system
// only for its own, which is then the window's.
SIZE FrameAt(DWORD style, int dpi) {
  using ForDpi = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);
  // Through void (*)(), which any function pointer may be cast to and from.
  static const auto for_dpi = reinterpret_cast<ForDpi>(reinterpret_cast<void (*)()>(  // NOLINT
      ::GetProcAddress(::GetModuleHandleW(L"user32.dll"), "AdjustWindowRectExForDpi")));
  RECT frame{0, 0, 0, 0};
  if (for_dpi != nullptr) {
    for_dpi(&frame, style, FALSE, 0, static_cast<UINT>(dpi));
  } else {
    ::AdjustWindowRectEx(&frame, style, FALSE, 0);
  }
  return {frame.right - frame.left, frame.bottom - frame.top};
}

constexpr DWORD kFormStyle = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;

HICON LoadMainIcon(HINSTANCE instance, int size) {
  return static_cast<HICON>(
      ::LoadImageW(instance, kMainIcon, IMAGE_ICON, size, size, LR_DEFAULTCOLOR | LR_SHARED));
}

void RegisterFormClass(HINSTANCE instance, WNDPROC procedure) {
  WNDCLASSEXW existing{};
  existing.cbSize = sizeof existing;
  if (::GetClassInfoExW(instance, kFormClass, &existing)) return;
  WNDCLASSEXW form{};
  form.cbSize = sizeof form;
  form.lpfnWndProc = procedure;
  form.hInstance = instance;
  form.hIcon = LoadMainIcon(instance, 32);
  form.hIconSm = LoadMainIcon(instance, ::GetSystemMetrics(SM_CXSMICON));
  form.hCursor = ::LoadCursorA(nullptr, IDC_ARROW);
  form.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  form.lpszClassName = kFormClass;
  if (::RegisterClassExW(&form) == 0) {
    throw std::runtime_error("cannot register the window class: error " +
                             std::to_string(::GetLastError()));
  }
}

}  // namespace

void SystemErrorBox::ShowError(const std::string& text) {
  ::MessageBoxW(owner_, Utf8ToWide(text).c_str(), Widen(layout::kTitle).c_str(),
                MB_ICONSTOP | MB_OK | MB_APPLMODAL);
}

std::optional<std::string> TOpenDialog::Execute(HWND owner) {
  // The name travels in UTF-16 both ways, so that any name reaches the
  // conversion as the user chose it.
  std::vector<wchar_t> name(kNameCapacity, L'\0');
  const std::wstring last = Utf8ToWide(file_name_);
  std::copy_n(last.begin(), std::min<std::size_t>(last.size(), kNameCapacity - 1), name.begin());
  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = owner;
  dialog.lpstrFilter = kFilter;
  dialog.nFilterIndex = 1;
  dialog.lpstrFile = name.data();
  dialog.nMaxFile = kNameCapacity;
  dialog.lpstrDefExt = kDefaultExtension;
  // No check that the file or its folder exists, the current folder not
  // restored; the read-only box, which means nothing here, hidden.
  dialog.Flags = OFN_EXPLORER | OFN_HIDEREADONLY;
  if (!::GetOpenFileNameW(&dialog)) return std::nullopt;  // cancelled, or failed
  std::string chosen = WithDefaultExtension(WideToUtf8(name.data()));
  file_name_ = chosen;
  return chosen;
}

std::string TOpenDialog::WithDefaultExtension(std::string name) {
  // The system's dialog adds the extension only to the name of a file that
  // exists; a new name gets it here.
  if (BareFileName(name).find('.') == std::string::npos) {
    name += '.';
    name += WideToUtf8(kDefaultExtension);
  }
  return name;
}

TForm1::TForm1(HINSTANCE instance) : instance_(instance), dpi_(SystemDpi()) {
  RegisterFormClass(instance, &TForm1::WindowProc);
  // A sizeable border with system menu, minimize and maximize buttons.
  const SIZE outer = OuterSize();
  ::CreateWindowExW(0, kFormClass, Widen(layout::kTitle).c_str(), kFormStyle,
                    Scaled(layout::kWindowLeft), Scaled(layout::kWindowTop), outer.cx, outer.cy,
                    nullptr, nullptr, instance, this);
  if (handle_ == nullptr) {
    throw std::runtime_error("cannot create the window: error " + std::to_string(::GetLastError()));
  }
}

TForm1::~TForm1() {
  if (handle_ != nullptr) ::DestroyWindow(handle_);
  if (font_ != nullptr) ::DeleteObject(font_);
  if (status_font_ != nullptr) ::DeleteObject(status_font_);
}

LRESULT CALLBACK TForm1::WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* form = static_cast<TForm1*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
    form->handle_ = window;
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
  }
  auto* form = reinterpret_cast<TForm1*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  if (form == nullptr) return ::DefWindowProcW(window, message, wparam, lparam);
  if (message == WM_NCDESTROY) {
    ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    form->handle_ = nullptr;
    for (const ControlTable::Win32Control& control : ControlTable::kControls) {
      form->*control.member = nullptr;
    }
    return ::DefWindowProcW(window, message, wparam, lparam);
  }
  LRESULT result = 0;
  bool handled = false;
  RunHandler(*form, [&] { handled = form->OnMessage(message, wparam, lparam, &result); });
  return handled ? result : ::DefWindowProcW(window, message, wparam, lparam);
}

bool TForm1::OnMessage(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) {
  switch (message) {
    case WM_CREATE: *result = OnCreate() ? 0 : -1; return true;
    case WM_DPICHANGED:
      OnDpiChanged(HIWORD(wparam), reinterpret_cast<const RECT*>(lparam));
      return true;
    case WM_COMMAND: OnCommand(LOWORD(wparam), HIWORD(wparam)); return true;
    case WM_DROPFILES: OnDropFiles(reinterpret_cast<HDROP>(wparam)); return true;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
      *result = reinterpret_cast<LRESULT>(
          OnControlColour(reinterpret_cast<HDC>(wparam), reinterpret_cast<HWND>(lparam)));
      return true;
    case WM_ACTIVATE: OnActivate(LOWORD(wparam) != WA_INACTIVE); return true;
    case WM_SETFOCUS: OnActivate(true); return true;
    case WM_SETCURSOR:
      if (!busy_) return false;
      ::SetCursor(::LoadCursorA(nullptr, IDC_WAIT));
      *result = TRUE;
      return true;
    case WM_SYSCOLORCHANGE:
      // The progress bar takes the new colours from it too.
      ::SendMessageW(ProgressBar1, WM_SYSCOLORCHANGE, 0, 0);
      ::InvalidateRect(handle_, nullptr, TRUE);
      return false;
    case kConvertGivenFile:
      if (pending_name_) {
        const std::string name = std::move(*pending_name_);
        pending_name_.reset();
        ConvertFile(name);
      }
      return true;
    case WM_CLOSE:
      // Exit, the close box, Alt+F4 and the system menu all come here; the
      // close request ends the message loop.
      ::DestroyWindow(handle_);
      ::PostQuitMessage(0);
      return true;
    default: return false;
  }
}

bool TForm1::OnCreate() {
  static_assert(ControlTable::InLayoutOrder(),
                "the window creates the layout's controls in the layout's order");
  // Ids 1 and 2 are IDOK and IDCANCEL, which the system's keyboard
  // interface sends for Enter and Escape.
  static_assert(ControlTable::kControls[0].id > IDCANCEL);
  // The layout creates the controls in this order, which is also the order
  // in which Tab visits those that take the focus.
  for (const ControlTable::Win32Control& control : ControlTable::kControls) {
    const layout::Control& c = *control.layout;
    HWND child = ::CreateWindowExW(
        control.ex_style, control.class_name, Widen(c.text).c_str(),
        WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | control.style, 0, 0, 0, 0, handle_,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(control.id)), instance_, nullptr);
    if (child == nullptr) return false;
    this->*control.member = child;
  }
  if (!LayOutControls()) return false;
  // The labels lie under the other controls, as labels drawn on the form
  // itself do: where their boxes reach into another control's (Label3's
  // last row is the bar's first), that control shows.
  for (const ControlTable::Win32Control& control : ControlTable::kControls) {
    if (control.layout->kind != layout::Kind::kLabel) continue;
    ::SetWindowPos(this->*control.member, HWND_BOTTOM, 0, 0, 0, 0,
                   SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }
  // But Label1, which overlaps nothing, stands just before Edit1, since a
  // screen reader names a box by the label before it.  It takes no focus:
  // Tab still goes Browse, Edit1, Exit.
  ::SetWindowPos(Label1, Button1, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  NameControls();
  ::SendMessageW(ProgressBar1, PBM_SETRANGE32, layout::kProgressMin, layout::kProgressMax);
  ::SendMessageW(ProgressBar1, PBM_SETPOS, layout::kProgressMin, 0);
  // Files dropped on it come as WM_DROPFILES.
  ::DragAcceptFiles(handle_, TRUE);
  return true;
}

void TForm1::OnDropFiles(HDROP drop) {
  std::vector<std::string> paths;
  const UINT count = ::DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
  for (UINT i = 0; i < count; ++i) {
    std::wstring name(::DragQueryFileW(drop, i, nullptr, 0) + 1, L'\0');
    name.resize(::DragQueryFileW(drop, i, name.data(), static_cast<UINT>(name.size())));
    paths.push_back(WideToUtf8(name));
  }
  ::DragFinish(drop);
  const std::optional<std::string> file = DroppedChoice(paths);
  // A drop that came while a conversion ran waited for its end, as a click does.
  if (file && !busy_) ConvertFile(*file);
}

int TForm1::Scaled(int pixels) const { return AtDpi(pixels, dpi_); }

SIZE TForm1::OuterSize() const {
  // The layout's client area is what its outer size leaves at 96 DPI; at
  // any DPI it is that, scaled, and the frame and caption at that DPI lie
  // around it.  At 96 DPI the outer size is the layout's.
  const SIZE frame_at_96 = FrameAt(kFormStyle, 96), frame = FrameAt(kFormStyle, dpi_);
  return {Scaled(layout::kWindowWidth - frame_at_96.cx) + frame.cx,
          Scaled(layout::kWindowHeight - frame_at_96.cy) + frame.cy};
}

bool TForm1::LayOutControls() {
  const HDC dc = ::GetDC(handle_);
  if (dc == nullptr) return false;
  const std::vector<std::wstring> families = WindowFamilies();
  const HFONT font =
      FittingFont(dc, families, layout::kFontPixels, false, layout::kLabelTexts, dpi_);
  const HFONT status_font =
      FittingFont(dc, families, layout::kStatusFontPixels, true, layout::kStatusTexts, dpi_);
  ::ReleaseDC(handle_, dc);
  if (font == nullptr || status_font == nullptr) {
    if (font != nullptr) ::DeleteObject(font);
    if (status_font != nullptr) ::DeleteObject(status_font);
    return false;
  }
  for (const ControlTable::Win32Control& control : ControlTable::kControls) {
    const layout::Control& c = *control.layout;
    const HWND child = this->*control.member;
    // Each edge scaled, so that boxes that meet at 96 DPI meet at any.
    const int left = Scaled(c.left), top = Scaled(c.top);
    ::SetWindowPos(child, nullptr, left, top, Scaled(c.left + c.width) - left,
                   Scaled(c.top + c.height) - top, SWP_NOZORDER | SWP_NOACTIVATE);
    ::SendMessageW(child, WM_SETFONT,
                   reinterpret_cast<WPARAM>(child == Label4 ? status_font : font), TRUE);
  }
  if (font_ != nullptr) ::DeleteObject(font_);
  if (status_font_ != nullptr) ::DeleteObject(status_font_);
  font_ = font;
  status_font_ = status_font;

  // Label1 is sized to its text: 74 x 13 in "MS Sans Serif" at 96 DPI.
  if (const HDC label = ::GetDC(Label1)) {
    const HGDIOBJ old = ::SelectObject(label, font_);
    const std::wstring text = Widen(layout::kLabel1.text);
    SIZE extent{};
    TEXTMETRICW metrics{};
    ::GetTextExtentPoint32W(label, text.c_str(), static_cast<int>(text.size()), &extent);
    ::GetTextMetricsW(label, &metrics);
    ::SelectObject(label, old);
    ::ReleaseDC(Label1, label);
    ::SetWindowPos(Label1, nullptr, 0, 0, extent.cx, metrics.tmHeight,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  return true;
}

void TForm1::OnDpiChanged(int dpi, const RECT* suggested) {
  if (dpi <= 0) return;
  dpi_ = dpi;
  LayOutControls();  // without a font of the new size the old one stays
  RECT now{};
  ::GetWindowRect(handle_, &now);
  const RECT& at = suggested != nullptr ? *suggested : now;
  const SIZE outer = OuterSize();
  ::SetWindowPos(handle_, nullptr, at.left, at.top, outer.cx, outer.cy,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  ::InvalidateRect(handle_, nullptr, TRUE);
}

void TForm1::NameControls() {
  // The bar draws no text: its text is only what a screen reader reads as
  // its name (Wine's accessibility layer, and Windows' for an object that
  // has no label).  Windows' Dynamic Annotation names it too, where COM is
  // ready on this thread; Wine's answers that it is not implemented.
  const std::wstring name = Widen(layout::kProgressBar1AccessibleName);
  ::SetWindowTextW(ProgressBar1, name.c_str());
  IAccPropServices* services = nullptr;
  if (SUCCEEDED(::CoCreateInstance(kAccPropServicesClass, nullptr, CLSCTX_INPROC_SERVER,
                                   kAccPropServicesInterface,
                                   reinterpret_cast<void**>(&services)))) {
    services->SetHwndPropStr(ProgressBar1, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF,
                             kAccessibleNameProperty, name.c_str());
    services->Release();
  }
}

void TForm1::ConvertFile(const std::string& name) {
  given_name_ = TOpenDialog::WithDefaultExtension(FullPathName(name).value_or(name));
  RunHandler(*this, [this] { Button1Click(); });
  given_name_.reset();
}

void TForm1::ConvertFileWhenShown(const std::string& name) {
  pending_name_ = name;
  ::PostMessageW(handle_, kConvertGivenFile, 0, 0);
}

void TForm1::OnCommand(int id, int code) {
  if (code != BN_CLICKED) return;
  if (id == ::GetDlgCtrlID(Button1)) {
    RunHandler(*this, [this] { Button1Click(); });
  } else if (id == ::GetDlgCtrlID(Button2)) {
    RunHandler(*this, [this] { Button2Click(); });
  }
}

HBRUSH TForm1::OnControlColour(HDC dc, HWND control) {
  if (control == Edit1) {  // read-only, but it reads as a box of text
    ::SetTextColor(dc, ::GetSysColor(COLOR_WINDOWTEXT));
    ::SetBkColor(dc, ::GetSysColor(COLOR_WINDOW));
    return ::GetSysColorBrush(COLOR_WINDOW);
  }
  ::SetTextColor(dc, control == Label4 ? StatusTextColour() : ::GetSysColor(COLOR_WINDOWTEXT));
  ::SetBkColor(dc, ::GetSysColor(COLOR_BTNFACE));
  return ::GetSysColorBrush(COLOR_BTNFACE);
}

void TForm1::OnActivate(bool active) {
  if (!active) {
    const HWND focus = ::GetFocus();
    if (focus != nullptr && ::IsChild(handle_, focus)) focus_ = focus;
    return;
  }
  // The focus comes back where it was, at first to Browse, the first
  // control that takes it.
  const bool valid = focus_ != nullptr && ::IsChild(handle_, focus_);
  ::SetFocus(valid ? focus_ : Button1);
}

bool TForm1::PreTranslateMessage(MSG& msg) {
  if (handle_ == nullptr) return false;
  // Enter on a focused button clicks it, as Space does; neither button is
  // the window's default for that.  A held key clicks once.
  if (msg.message == WM_KEYDOWN && msg.wParam == VK_RETURN && ::GetKeyState(VK_CONTROL) >= 0 &&
      ::GetKeyState(VK_MENU) >= 0 && ::GetKeyState(VK_SHIFT) >= 0) {
    const HWND focus = ::GetFocus();
    if (focus != nullptr && (focus == Button1 || focus == Button2)) {
      const bool repeated = (msg.lParam & (LPARAM{1} << 30)) != 0;
      if (!repeated) {
        ::SendMessageW(handle_, WM_COMMAND, MAKEWPARAM(::GetDlgCtrlID(focus), BN_CLICKED),
                       reinterpret_cast<LPARAM>(focus));
      }
      return true;
    }
  }
  return ::IsDialogMessageW(handle_, &msg) != FALSE;
}

void TForm1::Button2Click() { ::PostMessageW(handle_, WM_CLOSE, 0, 0); }

void TForm1::Button1Click() { BrowseAndConvert(*this, files_); }

std::optional<std::string> TForm1::ChooseFile() {
  if (given_name_) {
    // A name given to the program takes the dialog's place, once.
    std::string name = std::move(*given_name_);
    given_name_.reset();
    OpenDialog1.Remember(name);
    return name;
  }
  return OpenDialog1.Execute(handle_);
}

void TForm1::SetStatus(const std::string& text) {
  ::SetWindowTextW(Label4, Widen(text.c_str()).c_str());
}

// The static control's accessible name is its text; Wine's does not tell
// of a new text itself.
void TForm1::TellStatus(const std::string&) {
  ::NotifyWinEvent(EVENT_OBJECT_NAMECHANGE, Label4, OBJID_CLIENT, CHILDID_SELF);
}

// The name comes from the dialog as UTF-8 and goes back to the box as the
// characters it stands for.
void TForm1::SetFileName(const std::string& bare_name) {
  ::SetWindowTextW(Edit1, Utf8ToWide(bare_name).c_str());
}

void TForm1::SetWaitCursor(bool on) noexcept {
  busy_ = on;
  ::SetCursor(::LoadCursorA(nullptr, on ? IDC_WAIT : IDC_ARROW));
}

namespace {

// Puts what the window has drawn on the screen now.  Windows draws there
// at once; Wine draws into a copy of the window and puts it on the screen
// when the program waits for messages, and while it does not, at most
// every so often.  A wait of no time, which takes no message, is such a
// wait.
void ShowWhatWasDrawn() {
  ::GdiFlush();
  ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 0, QS_ALLINPUT);
}

}  // namespace

void TForm1::PaintNow() {
  ::RedrawWindow(handle_, nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
  ShowWhatWasDrawn();
}

// Windows counts a window whose thread asks for no message for five
// seconds as not responding: the peek answers the messages sent to it (the
// system's and a screen reader's) and paints what is uncovered, while the
// user's input and what is posted (a click, a key, the close box) stay
// queued until the conversion has ended.
void TForm1::KeepAlive() {
  const ULONGLONG now = ::GetTickCount64();
  if (now - alive_at_ < ULONGLONG{kKeepAliveEveryMs}) return;
  alive_at_ = now;
  MSG msg;
  while (::PeekMessageW(&msg, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE)) ::DispatchMessageW(&msg);
}

void TForm1::ShowProgress(std::uint16_t percent, const std::string& status) {
  SetStatus(status);
  ::UpdateWindow(Label4);
  ::SendMessageW(ProgressBar1, PBM_SETPOS, percent, 0);
  ::UpdateWindow(ProgressBar1);
  ShowWhatWasDrawn();
}

void TForm1::ShowError(const std::string& text) { SystemErrorBox(handle_).ShowError(text); }

int RunMessageLoop(TForm1& form, int show) {
  ::ShowWindow(form.Handle(), show);
  ::UpdateWindow(form.Handle());
  MSG msg{};
  while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (form.PreTranslateMessage(msg)) continue;
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
  return static_cast<int>(msg.wParam);
}

}  // namespace zelvo
