// The Win32 window as a screen reader reads it, through the system's
// accessibility layer.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "main/win32_window_test_support.h"

namespace zelvo {
namespace {

using namespace win32_test;  // NOLINT(google-build-using-namespace)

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

TEST(Win32Accessibility, TheStatusesAreToldToAScreenReader) {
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

  // "Converting" and "klaar", the statuses told of a conversion this quick
  // (ProgressReports).  The system tells of them whenever the thread takes
  // messages, as the conversion lets it now and then and at its end, so
  // each change reads a text that the line showed by then.
  ASSERT_FALSE(outcome.reports.empty());
  EXPECT_EQ(changes.seen().size(), 2u);
  ASSERT_FALSE(changes.seen().empty());
  EXPECT_EQ(changes.seen().back(), "klaar");
  std::set<std::string> shown = {"Converting", "klaar"};
  for (const Report& report : outcome.reports) shown.insert(report.status);
  for (const std::string& text : changes.seen()) EXPECT_EQ(shown.count(text), 1u) << text;

  // A failure's status is told too.
  const std::size_t before = changes.seen().size();
  Browse(*form, Native(bad.File("missing.alb")));
  Pump(*form, 200);
  EXPECT_GT(changes.seen().size(), before);
  EXPECT_EQ(TextOf(Of(*form).Label4), "Converting");
}

}  // namespace
}  // namespace zelvo
