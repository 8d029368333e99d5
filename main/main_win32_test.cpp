// The Win32 window converting: through the system's file-open dialog, into
// the system's message box at a failure, and for a file given to it as
// Explorer's "Open with" gives it.
#include <gtest/gtest.h>

#include <cstring>

#include "main/win32_window_test_support.h"
// After windows.h: DROPFILES.
#include <shlobj.h>

namespace zelvo {
namespace {

using namespace win32_test;  // NOLINT(google-build-using-namespace)

// ---------------------------------------------------------------------------
// Converting through the dialog.

TEST(Win32Browse, ConvertsTheCollectionOfTheTypedName) {
  const testing::NewFiles expected = ConvertedSmallCollection();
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
  const testing::NewFiles expected = ConvertedSmallCollection();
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
  const testing::NewFiles expected = ConvertedSmallCollection();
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
// Files dropped on the window, as Explorer drops them: WM_DROPFILES with
// the names in a DROPFILES block.

// Drops names on form as the system hands a drop to a window that takes
// files, and lets the message loop handle it.
void DropOn(TForm1& form, const std::vector<std::string>& names) {
  std::wstring list;
  for (const std::string& name : names) list += testing::WideText(name) + L'\0';
  list += L'\0';
  const std::size_t bytes = sizeof(DROPFILES) + list.size() * sizeof(wchar_t);
  const HGLOBAL memory = ::GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
  ASSERT_NE(memory, nullptr);
  auto* drop = static_cast<DROPFILES*>(::GlobalLock(memory));
  drop->pFiles = sizeof(DROPFILES);
  drop->fWide = TRUE;
  std::memcpy(reinterpret_cast<char*>(drop) + sizeof(DROPFILES), list.data(),
              list.size() * sizeof(wchar_t));
  ::GlobalUnlock(memory);
  ASSERT_TRUE(::PostMessageW(form.Handle(), WM_DROPFILES, reinterpret_cast<WPARAM>(memory), 0));
  Pump(form, 200);
}

// One file of a collection dropped on the window converts its collection,
// as if chosen in the dialog; two files or a folder are refused, and
// nothing is converted.
TEST(Win32Drop, AFileDroppedOnTheWindowIsTakenAsIfChosen) {
  const testing::NewFiles expected = ConvertedSmallCollection();
  TempFolder collection;
  SmallCollection().Write(collection.path());
  const KeepFolder keep;
  const auto form = ShownForm();
  EXPECT_NE(::GetWindowLongW(form->Handle(), GWL_EXSTYLE) & WS_EX_ACCEPTFILES, 0)
      << "the window takes no dropped files";
  for (const std::vector<std::string>& refused :
       {std::vector<std::string>{Native(collection.File("music.alb")),
                                 Native(collection.File("music.ndx"))},
        std::vector<std::string>{Native(collection.path())}}) {
    SCOPED_TRACE(refused.size() == 2 ? "two files" : "a folder");
    DropOn(*form, refused);
    EXPECT_FALSE(AnyNewFile(collection.path()));
    EXPECT_EQ(TextOf(Of(*form).Label4), " ");
  }
  DropOn(*form, {Native(collection.File("music.alb"))});
  PumpUntil(
      *form, [&] { return TextOf(Of(*form).Label4) == "klaar"; }, kDialogTimeoutMs);
  EXPECT_EQ(TextOf(Of(*form).Label4), "klaar");
  EXPECT_EQ(TextOf(Of(*form).Edit1), "music.alb");
  EXPECT_TRUE(ReadNewFiles(collection.path()) == expected);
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

// A name that is no UTF-16 (a surrogate that is half of no pair), typed in
// the dialog or given as Explorer gives a file, is refused with 123; the
// collection that replacing its stray unit would name stays as it is.
TEST(Win32Errors, ANameThatIsNoUnicodeIsRefusedNeverReplaced) {
  TempFolder folder;
  SmallCollection().Write(folder.path(), "x\xEF\xBF\xBDy");            // x U+FFFD y
  const std::string name = Native(folder.File("x\xED\xA0\x80y.alb"));  // x U+D800 y
  const KeepFolder keep;
  const auto form = ShownForm();
  const BrowseOutcome typed = Browse(*form, name);
  ASSERT_TRUE(typed.dialog_seen);
  EXPECT_TRUE(typed.box.seen);
  EXPECT_EQ(typed.box.text, L"I/O error 123.");
  const OpenedOutcome given = OpenWith(*form, name);
  EXPECT_TRUE(given.box.seen);
  EXPECT_EQ(given.box.text, L"I/O error 123.");
  EXPECT_TRUE(::IsWindowEnabled(form->Handle())) << "usable again";
  EXPECT_EQ(testing::EntriesIn(folder.path()), 3u);
}

TEST(Win32OpenWith, AGivenFileConvertsItsCollectionAsIfChosenInTheDialog) {
  const testing::NewFiles expected = ConvertedSmallCollection();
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
  const testing::NewFiles expected = ConvertedSmallCollection();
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

}  // namespace
}  // namespace zelvo
