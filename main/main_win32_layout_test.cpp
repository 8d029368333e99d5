// The Win32 window as it is laid out: the window, its icon, each control
// where the layout puts it, styles, fonts, texts and colours.
#include <gtest/gtest.h>

#include "main/win32_window_test_support.h"

namespace zelvo {
namespace {

using namespace win32_test;  // NOLINT(google-build-using-namespace)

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

// Its place, caption, frame and class.
TEST(Win32Layout, TheWindowItself) {
  const auto form = ShownForm();
  const HWND window = form->Handle();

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
}

// The icon in the resources, and the window's.
TEST(Win32Layout, TheIconIsOneImageOf32By32In256Colours) {
  const auto form = ShownForm();
  const HWND window = form->Handle();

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
}

// Each control's class, text and box, their stacking and the tab order.
TEST(Win32Layout, EveryControlWhereTheLayoutPutsIt) {
  const auto form = ShownForm();
  const HWND window = form->Handle();
  const bool ms_sans_serif = SystemHasMsSansSerif();

  // The controls, as the layout has them.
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
}

// What each kind of control is: wrapping, prefixes, read-only, push buttons, the bar's range.
TEST(Win32Layout, StylesOfTheLabelsTheButtonsTheNameBoxAndTheBar) {
  const auto form = ShownForm();
  const HWND window = form->Handle();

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
}

// The fonts of the labels, the buttons and the name box.
TEST(Win32Layout, FontsAsTheLayoutAsksOrAStandInNoLarger) {
  const auto form = ShownForm();
  const bool ms_sans_serif = SystemHasMsSansSerif();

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
}

// Texts against their boxes and the other controls, and the bar under the labels.
TEST(Win32Layout, EveryTextFitsItsBoxAndTheBarShowsWhole) {
  const auto form = ShownForm();
  const HWND window = form->Handle();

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
}

// The window's picture as it draws itself, kept as a BMP file in the
// folder of failed desktop cases (ZELVO_DESKTOP_FAILURES, else the temporary
// folder); the file's name, or "" when none was written.
std::string KeepPicture(HWND window, const std::string& name) {
  RECT r{};
  ::GetWindowRect(window, &r);
  const int width = r.right - r.left, height = r.bottom - r.top;
  BITMAPINFOHEADER header{sizeof header, width, -height, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  const HDC screen = ::GetDC(nullptr);
  const HDC dc = ::CreateCompatibleDC(screen);
  const HBITMAP bitmap = ::CreateDIBSection(dc, reinterpret_cast<BITMAPINFO*>(&header),
                                            DIB_RGB_COLORS, &bits, nullptr, 0);
  const HGDIOBJ old = ::SelectObject(dc, bitmap);
  ::PrintWindow(window, dc, 0);
  ::SelectObject(dc, old);
  ::DeleteDC(dc);
  ::ReleaseDC(nullptr, screen);
  const char* folder = std::getenv("ZELVO_DESKTOP_FAILURES");
  const std::string path = ((folder != nullptr ? std::filesystem::path(folder)
                                               : std::filesystem::temp_directory_path()) /
                            (name + ".bmp"))
                               .string();
  const DWORD row = (static_cast<DWORD>(width) * 3 + 3) & ~3u, image = row * height;
  BITMAPFILEHEADER file{0x4D42,
                        static_cast<DWORD>(sizeof(BITMAPFILEHEADER) + sizeof header) + image, 0, 0,
                        sizeof(BITMAPFILEHEADER) + sizeof header};
  std::string bytes(reinterpret_cast<const char*>(&file), sizeof file);
  bytes.append(reinterpret_cast<const char*>(&header), sizeof header);
  if (bits != nullptr) bytes.append(static_cast<const char*>(bits), image);
  ::DeleteObject(bitmap);
  try {
    testing::WriteFileBytes(path, bytes);
  } catch (const std::exception&) {
    return "";
  }
  return path;
}

// The client area that the layout's outer size leaves at 96 DPI.
SIZE LayoutClientArea() {
  RECT frame{0, 0, 0, 0};
  ::AdjustWindowRectExForDpi(&frame, WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, FALSE, 0, 96);
  return {layout::kWindowWidth - (frame.right - frame.left),
          layout::kWindowHeight - (frame.bottom - frame.top)};
}

// That form is its 96-DPI layout scaled to dpi: its client area (at least
// that where the frame is not drawn at dpi too), every control's box and
// its fonts; every control lies inside the client area and every text fits
// its box.  A picture of the form is kept when it is not.
void ExpectLayoutAt(TForm1& form, int dpi, bool frame_at_dpi) {
  SCOPED_TRACE(std::to_string(dpi) + " DPI");
  const bool failed_before = ::testing::Test::HasFailure();
  const auto scaled = [dpi](int pixels) { return ::MulDiv(pixels, dpi, 96); };
  const HWND window = form.Handle();
  const SIZE layout_client = LayoutClientArea();
  RECT client{};
  ::GetClientRect(window, &client);
  if (frame_at_dpi) {
    EXPECT_EQ(client.right, scaled(layout_client.cx));
    EXPECT_EQ(client.bottom, scaled(layout_client.cy));
  } else {
    EXPECT_GE(client.right, scaled(layout_client.cx));
    EXPECT_GE(client.bottom, scaled(layout_client.cy));
  }
  const HWND controls[] = {Of(form).Label1,  Of(form).Label2,      Of(form).Label3,
                           Of(form).Label4,  Of(form).Button1,     Of(form).Edit1,
                           Of(form).Button2, Of(form).ProgressBar1};
  for (std::size_t i = 0; i < std::size(controls); ++i) {
    const layout::Control& c = *layout::kControls[i];
    const RECT box = ClientRect(controls[i]);
    EXPECT_TRUE(Contains(client, box))
        << c.name << ": " << Describe(box) << " in " << Describe(client);
    if (controls[i] == Of(form).Label1) continue;  // sized to its text
    EXPECT_EQ(Describe(box), Describe(RECT{scaled(c.left), scaled(c.top), scaled(c.left + c.width),
                                           scaled(c.top + c.height)}))
        << c.name;
  }
  // Fonts of the layout's character height at this DPI, or a stand-in no
  // larger, and not below half of it.
  for (const auto& [control, pixels] : {std::pair{Of(form).Label2, layout::kFontPixels},
                                        std::pair{Of(form).Label4, layout::kStatusFontPixels}}) {
    const int height = -FontOf(control).lfHeight;
    EXPECT_LE(height, scaled(pixels)) << TextOf(control);
    EXPECT_GE(height * 2, scaled(pixels)) << TextOf(control);
  }
  const struct {
    HWND control;
    std::wstring text;
    UINT flags;
  } shown[] = {
      {Of(form).Label1, Utf8ToWide(layout::kLabel1.text), DT_SINGLELINE},
      {Of(form).Label2, Utf8ToWide(layout::kLabel2.text), DT_WORDBREAK},
      {Of(form).Label3, Utf8ToWide(layout::kLabel3.text), DT_WORDBREAK},
      {Of(form).Label4, L"Converting - 100%", DT_SINGLELINE},
      {Of(form).Button1, L"Browse", DT_SINGLELINE},
      {Of(form).Button2, L"Exit", DT_SINGLELINE},
  };
  for (const auto& s : shown) {
    const RECT text = TextArea(s.control, s.text, s.flags);
    EXPECT_TRUE(Contains(ClientRect(s.control), text))
        << TextOf(s.control) << " needs " << Describe(text) << " in "
        << Describe(ClientRect(s.control));
  }
  if (::testing::Test::HasFailure() && !failed_before) {
    ADD_FAILURE() << "the form at " << dpi << " DPI is kept in "
                  << KeepPicture(window, "window-win32-" + std::to_string(dpi) + "-dpi");
  }
}

// When the form moves to a monitor of 120, 144 or 192 DPI (the system tells
// a window that declares itself aware of each monitor's), it becomes its
// layout scaled; back at 96 DPI it is the layout again.
TEST(Win32Layout, OnAMonitorOfAnotherDpiTheFormIsTheLayoutScaled) {
  const auto form = ShownForm();
  const HWND window = form->Handle();
  const HWND controls[] = {Of(*form).Label1, Of(*form).Button1, Of(*form).Button2,
                           Of(*form).ProgressBar1};
  std::vector<std::string> boxes96;
  for (HWND c : controls) boxes96.push_back(Describe(ClientRect(c)));
  for (int dpi : {120, 144, 192, 96}) {
    RECT suggested{};
    ::GetWindowRect(window, &suggested);
    ::SendMessageW(window, WM_DPICHANGED, MAKEWPARAM(dpi, dpi),
                   reinterpret_cast<LPARAM>(&suggested));
    ::RedrawWindow(window, nullptr, nullptr,
                   RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    // The system draws the frame at its own DPI still: the client area may
    // be larger.
    ExpectLayoutAt(*form, dpi, dpi == 96);
  }
  for (std::size_t i = 0; i < std::size(controls); ++i) {
    EXPECT_EQ(Describe(ClientRect(controls[i])), boxes96[i]) << "back at 96 DPI";
  }
}

// The system's DPI (Wine's LogPixels) at 96, 120, 144 and 192: the form that
// a process makes at its start is its layout at that DPI, frame and all.
// Each DPI in a process of its own (this program again, running only the
// case below), since the system reads it when a process starts.
constexpr char kSystemDpiVariable[] = "ZELVO_TEST_SYSTEM_DPI";

TEST(Win32Layout, AtTheSystemsDpiTheFormIsTheLayoutScaled) {
  if (const char* asked = std::getenv(kSystemDpiVariable)) {
    const int dpi = std::atoi(asked);
    const HDC screen = ::GetDC(nullptr);
    ASSERT_EQ(::GetDeviceCaps(screen, LOGPIXELSY), dpi) << "the system's DPI";
    ::ReleaseDC(nullptr, screen);
    const auto form = ShownForm();
    ExpectLayoutAt(*form, dpi, true);
    return;
  }
  HKEY desktop = nullptr;
  ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, L"Control Panel\\Desktop", 0, nullptr, 0,
                              KEY_READ | KEY_WRITE, nullptr, &desktop, nullptr),
            ERROR_SUCCESS);
  DWORD before = 0, size = sizeof before;
  const bool had = ::RegQueryValueExW(desktop, L"LogPixels", nullptr, nullptr,
                                      reinterpret_cast<BYTE*>(&before), &size) == ERROR_SUCCESS;
  wchar_t self[MAX_PATH * 4] = {};
  ::GetModuleFileNameW(nullptr, self, MAX_PATH * 4);
  for (DWORD dpi : {96, 120, 144, 192}) {
    SCOPED_TRACE(std::to_string(dpi) + " DPI");
    ::RegSetValueExW(desktop, L"LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dpi),
                     sizeof dpi);
    ::SetEnvironmentVariableA(kSystemDpiVariable, std::to_string(dpi).c_str());
    const testing::ProgramResult run = testing::RunProgram(
        {WideToUtf8(self), "--gtest_filter=Win32Layout.AtTheSystemsDpiTheFormIsTheLayoutScaled"});
    EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("[  PASSED  ] 1 test."), std::string::npos) << run.out;
  }
  ::SetEnvironmentVariableA(kSystemDpiVariable, nullptr);
  if (had) {
    ::RegSetValueExW(desktop, L"LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&before),
                     sizeof before);
  } else {
    ::RegDeleteValueW(desktop, L"LogPixels");
  }
  ::RegCloseKey(desktop);
}

// The labels' colours.
TEST(Win32Layout, TheStatusLineIsBlackOnALightWindow) {
  const auto form = ShownForm();
  const HWND window = form->Handle();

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

}  // namespace
}  // namespace zelvo
