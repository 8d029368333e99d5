// The Win32 window under the keyboard, through the system's input queue.
#include <gtest/gtest.h>

#include "main/win32_window_test_support.h"

namespace zelvo {
namespace {

using namespace win32_test;  // NOLINT(google-build-using-namespace)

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

}  // namespace
}  // namespace zelvo
