// The window as a person meets it: the built zelvo-convertor runs as a
// process of its own on an X server of the test's own, with and without a
// window manager, and is driven from outside with the pointer and the
// keyboard (xdotool) and looked at in screenshots (import) and through what
// the X server knows of its windows and the pointer.
#include <gtest/gtest.h>

#include <QImage>
#include <QPoint>
#include <QRect>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "conversion/conversion.h"
#include "main/form_logic.h"
#include "testing/collection.h"
#include "testing/process.h"
#include "testing/x_desktop.h"

namespace zelvo {
namespace {

using testing::ChildProcess;
using testing::CursorImage;
using testing::Desktop;
using testing::Milliseconds;
using testing::NewFiles;
using testing::OldCollection;
using testing::ReadNewFiles;
using testing::SmallCollection;
using testing::TempFolder;
using testing::WaitFor;
using testing::XWindow;

constexpr const char* kProgram = ZELVO_CONVERTOR_EXE;
constexpr const char* kFailuresFolder = ZELVO_DESKTOP_FAILURES;
constexpr const char* kLeakSuppressions = ZELVO_DESKTOP_LSAN_SUPPRESSIONS;

// Generous: the machine may be busy with other tests, and the program may
// run under the sanitizers.
constexpr Milliseconds kAppears(20000);
constexpr Milliseconds kConverts(120000);
constexpr Milliseconds kSettles(10000);

// The controls, in the window's client area.
const QRect kBrowse{232, 28, 75, 21};
const QRect kEdit1{88, 28, 121, 21};
const QRect kExit{232, 184, 75, 25};
const QRect kBar{8, 128, 305, 17};
const QRect kStatus{8, 152, 305, 17};
const QRect kLabel1Area{8, 32, 80, 13};  // up to Edit1
const QRect kLabel2{8, 64, 305, 33};
const QRect kLabel3{8, 96, 305, 32};  // its last row lies under the bar
const QPoint kEmptySpot{100, 196};    // below the status line, left of Exit

std::string Q2S(const QRect& r) {
  return std::to_string(r.width()) + "x" + std::to_string(r.height()) + "+" +
         std::to_string(r.x()) + "+" + std::to_string(r.y());
}

// What a conversion of collection writes, by a direct run.
NewFiles Converted(const OldCollection& collection) {
  TempFolder scratch;
  collection.Write(scratch.path());
  FileSet files;
  ConversionRun(files, scratch.path(), "music.alb", nullptr);
  return ReadNewFiles(scratch.path());
}

// A collection large enough to watch the bar move: 10,000 albums of 20
// songs each.
OldCollection LargeCollection() {
  OldCollection c;
  constexpr int kAlbums = 10000;
  constexpr int kSongsEach = 60;
  for (int a = 0; a < kAlbums; ++a) {
    c.AddAlbum("Album " + std::to_string(a));
    for (int s = 0; s < kSongsEach; ++s) c.AddSong("Song " + std::to_string(s));
    c.AddIndex(std::to_string(a), std::to_string(a * kSongsEach), std::to_string(kSongsEach));
  }
  return c;
}

std::uintmax_t FileSize(const std::string& path) {
  std::error_code ignored;
  const std::uintmax_t size = std::filesystem::file_size(path, ignored);
  return ignored ? 0 : size;
}

// How many pixels of area, as far as it lies on the screen, differ between
// two screenshots.
int Differences(const QImage& a, const QImage& b, const QRect& area) {
  if (a.size() != b.size()) return area.width() * area.height();
  const QRect visible = area & a.rect();
  int count = 0;
  for (int y = visible.top(); y <= visible.bottom(); ++y) {
    for (int x = visible.left(); x <= visible.right(); ++x) {
      if (a.pixel(x, y) != b.pixel(x, y)) ++count;
    }
  }
  return count;
}

int Gray(QRgb c) { return (qRed(c) * 30 + qGreen(c) * 59 + qBlue(c) * 11) / 100; }

int ChannelDistance(QRgb a, QRgb b) {
  return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                   std::abs(qBlue(a) - qBlue(b))});
}

// The most common colour of a row of image within [left, right].
QRgb RowBackground(const QImage& image, int y, int left, int right) {
  std::map<QRgb, int> counts;
  for (int x = left; x <= right; ++x) ++counts[image.pixel(x, y)];
  return std::max_element(counts.begin(), counts.end(),
                          [](const auto& a, const auto& b) { return a.second < b.second; })
      ->first;
}

// The caption's pixels in a title bar strip: the run of text around the
// middle, apart from the icon on the left and the buttons on the right.
QImage CaptionIn(const QImage& strip) {
  const int w = strip.width(), h = strip.height();
  std::vector<QRgb> background(h);
  for (int y = 0; y < h; ++y) background[y] = RowBackground(strip, y, 0, w - 1);
  auto ink = [&](int x, int y) { return ChannelDistance(strip.pixel(x, y), background[y]) > 40; };
  std::vector<bool> column(w, false);
  for (int x = 0; x < w; ++x) {
    for (int y = 0; y < h; ++y) column[x] = column[x] || ink(x, y);
  }
  int middle = w / 2;
  for (int d = 0; d < w / 4 && !column[middle]; ++d) {
    if (column[w / 2 - d])
      middle = w / 2 - d;
    else if (column[w / 2 + d])
      middle = w / 2 + d;
  }
  if (!column[middle]) return QImage();
  constexpr int kLetterGap = 8;  // wider gaps part the caption from icon and buttons
  auto extend = [&](int from, int step) {
    int edge = from, gap = 0;
    for (int x = from; x >= 0 && x < w && gap <= kLetterGap; x += step) {
      if (column[x]) {
        edge = x;
        gap = 0;
      } else {
        ++gap;
      }
    }
    return edge;
  };
  const int left = extend(middle, -1), right = extend(middle, 1);
  int top = h, bottom = -1;
  for (int y = 0; y < h; ++y) {
    for (int x = left; x <= right; ++x) {
      if (ink(x, y)) {
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
    }
  }
  return strip.copy(left, top, right - left + 1, bottom - top + 1);
}

// Whether caption appears in strip, pixel for pixel within a small
// tolerance.
bool Contains(const QImage& strip, const QImage& caption) {
  for (int y = 0; y + caption.height() <= strip.height(); ++y) {
    for (int x = 0; x + caption.width() <= strip.width(); ++x) {
      bool same = true;
      for (int cy = 0; cy < caption.height() && same; ++cy) {
        for (int cx = 0; cx < caption.width() && same; ++cx) {
          same = ChannelDistance(strip.pixel(x + cx, y + cy), caption.pixel(cx, cy)) <= 16;
        }
      }
      if (same) return true;
    }
  }
  return false;
}

enum class Kind { kMain, kFileDialog, kErrorBox, kPopup };

class WindowOnADesktop : public ::testing::Test {
 protected:
  virtual bool WithWindowManager() const = 0;

  void SetUp() override {
    std::string why_not;
    desktop_ = Desktop::Start(WithWindowManager(), files_.path(), &why_not);
    if (desktop_ == nullptr) GTEST_SKIP() << why_not;
  }

  void TearDown() override {
    if (program_ != nullptr && program_->Running()) program_.reset();
    if (!HasFailure()) return;
    // The screenshots and logs of a failed test stay for a look.
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    std::replace(name.begin(), name.end(), '/', '_');
    const std::filesystem::path kept = std::filesystem::path(kFailuresFolder) / name;
    std::error_code ignored;
    std::filesystem::remove_all(kept, ignored);
    std::filesystem::create_directories(kept, ignored);
    for (const auto& entry : std::filesystem::directory_iterator(files_.path(), ignored)) {
      if (entry.is_regular_file()) {
        std::filesystem::copy_file(entry.path(), kept / entry.path().filename(), ignored);
      }
    }
    std::cerr << "screenshots and logs kept in " << kept.string() << "\n";
  }

  // Starts the program in folder cwd and waits until its window shows,
  // painted and still; that picture is idle_, the pointer's image over
  // Browse idle_cursor_.
  void StartProgram(const std::string& cwd, std::vector<std::string> env = {}) {
    const std::string config = ConfigFolder(), runtime = files_.File("runtime");
    std::filesystem::create_directories(config);
    std::filesystem::create_directories(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    env.push_back("XDG_CONFIG_HOME=" + config);
    env.push_back("XDG_RUNTIME_DIR=" + runtime);
    // Under the sanitizers: leaks of the system's libraries are not the
    // program's.
    env.push_back(testing::LeakOptionsWithSuppressions(kLeakSuppressions));
    program_ =
        std::make_unique<ChildProcess>(std::vector<std::string>{kProgram},
                                       desktop_->Environment(env), cwd, files_.File("program.log"));
    ASSERT_TRUE(WaitFor([&] { return Find(Kind::kMain).has_value(); }, kAppears))
        << "the window did not show";
    if (desktop_->has_window_manager()) {
      ASSERT_TRUE(
          WaitFor([&] { return desktop_->ActiveWindow() == Find(Kind::kMain)->id; }, kAppears))
          << "the window manager did not make the window active";
    }
    // The window fits itself to its frame once it is framed.
    QRect last;
    ASSERT_TRUE(WaitFor(
        [&] {
          std::optional<XWindow> main = Find(Kind::kMain);
          const QRect now = main ? main->client : QRect();
          const bool same = now == last;
          last = now;
          return same && now.isValid();
        },
        kSettles, Milliseconds(200)));
    client_ = last;
    idle_ = Settled(client_);
    ASSERT_FALSE(idle_.isNull()) << "the window kept changing";
    desktop_->MovePointer(At(kBrowse));
    ASSERT_TRUE(WaitFor(
        [&] {
          const CursorImage now = desktop_->Cursor();
          const bool same = now == idle_cursor_;
          idle_cursor_ = now;
          return same;
        },
        kSettles, Milliseconds(100)));
  }

  // The program's XDG_CONFIG_HOME.
  std::string ConfigFolder() const { return files_.File("config"); }

  std::optional<XWindow> Find(Kind kind) {
    for (const XWindow& w : desktop_->Windows(program_->pid())) {
      const bool dialog = !w.override_redirect && w.Is("DIALOG");
      const bool ours = w.title == "Zelvo Convertor";
      switch (kind) {
        case Kind::kMain:
          if (!w.override_redirect && !dialog && ours) return w;
          break;
        case Kind::kFileDialog:
          if (dialog && !ours) return w;
          break;
        case Kind::kErrorBox:
          if (dialog && ours) return w;
          break;
        case Kind::kPopup:
          if (w.override_redirect && w.client.width() > 8) return w;
          break;
      }
    }
    return std::nullopt;
  }

  bool Shows(Kind kind, Milliseconds within) {
    return WaitFor([&] { return Find(kind).has_value(); }, within);
  }
  bool Gone(Kind kind, Milliseconds within) {
    return WaitFor([&] { return !Find(kind).has_value(); }, within);
  }

  // Where a point or a control of the layout lies on the screen.
  QPoint At(const QPoint& spot) const { return client_.topLeft() + spot * scale_; }
  QPoint At(const QRect& control) const { return At(control.center()); }
  QRect OnScreen(const QRect& control) const {
    return QRect(At(control.topLeft()), control.size() * scale_);
  }

  // A screenshot once area has stopped changing, or a null image.
  QImage Settled(const QRect& area) {
    QImage last, now;
    const bool still = WaitFor(
        [&] {
          now = desktop_->Screenshot();
          const bool same = !last.isNull() && !now.isNull() && Differences(now, last, area) == 0;
          last = now;
          return same;
        },
        kSettles, Milliseconds(150));
    return still ? now : QImage();
  }

  // Starts the program in start and the conversion of the large collection,
  // written to collection, through Browse; returns once a twentieth of its
  // songs are written, with what the conversion gives in *expected.
  void StartLargeConversion(const TempFolder& start, const TempFolder& collection,
                            NewFiles* expected) {
    const OldCollection large = LargeCollection();
    large.Write(collection.path());
    *expected = Converted(large);
    ASSERT_NO_FATAL_FAILURE(StartProgram(start.path()));
    ASSERT_NO_FATAL_FAILURE(OpenDialogWithClick());
    desktop_->Type(collection.File("music.alb"));
    desktop_->Key("Return");
    const std::string songs = collection.File("music.sg");
    ASSERT_TRUE(WaitFor([&] { return FileSize(songs) >= expected->songs.size() / 20; }, kConverts,
                        Milliseconds(1)))
        << "the conversion did not start";
    // The window draws a report once a tenth of a second has passed since
    // the one before.
    std::this_thread::sleep_for(Milliseconds(2 * ProgressReports::kDrawEveryMs));
  }

  // Opens the dialog with a click on Browse and waits until it can take
  // the keyboard.
  void OpenDialogWithClick() {
    desktop_->Click(At(kBrowse));
    ASSERT_TRUE(Shows(Kind::kFileDialog, kAppears)) << "one click on Browse opened no dialog";
    WaitUntilReady(Kind::kFileDialog);
  }

  void WaitUntilReady(Kind kind) {
    if (desktop_->has_window_manager()) {
      ASSERT_TRUE(WaitFor(
          [&] {
            std::optional<XWindow> w = Find(kind);
            return w && desktop_->ActiveWindow() == w->id;
          },
          kAppears))
          << "the window manager did not make it active";
    }
    std::optional<XWindow> w = Find(kind);
    ASSERT_TRUE(w.has_value());
    ASSERT_FALSE(Settled(w->frame).isNull()) << "it kept changing";
  }

  // Waits until folder holds the new files of expected under base and the
  // program is idle again (its pointer image back to the arrow).  An error
  // box instead fails at once.
  void WaitForConversion(const std::string& folder, const NewFiles& expected,
                         const std::string& base = "music") {
    const std::string stem = folder + "/" + base;
    bool box = false;
    ASSERT_TRUE(WaitFor(
        [&] {
          box = Find(Kind::kErrorBox).has_value();
          return box || (FileSize(stem + ".dx") == expected.index.size() &&
                         FileSize(stem + ".cd") == expected.albums.size() &&
                         FileSize(stem + ".sg") == expected.songs.size());
        },
        kConverts))
        << "no conversion of " << stem;
    ASSERT_FALSE(box) << "an error box instead of the conversion of " << stem;
    ASSERT_TRUE(WaitFor([&] { return desktop_->Cursor() == idle_cursor_; }, kConverts))
        << "the pointer did not come back to the arrow";
    EXPECT_TRUE(ReadNewFiles(folder, base) == expected) << "the new files of " << stem;
  }

  void ExitEndsWithZero(bool by_keyboard) {
    if (by_keyboard) {
      desktop_->Key("Return");
    } else {
      desktop_->Click(At(kExit));
    }
    const std::optional<int> code = program_->WaitForExit(kAppears);
    ASSERT_TRUE(code.has_value()) << "the program did not end";
    EXPECT_EQ(*code, 0);
  }

  TempFolder files_;  // logs, screenshots, settings
  std::unique_ptr<Desktop> desktop_;
  std::unique_ptr<ChildProcess> program_;
  int scale_ = 1;  // screen pixels to a pixel of the layout (QT_SCALE_FACTOR)
  QRect client_;   // the window's client area on the screen
  QImage idle_;    // the screen once the window first showed
  CursorImage idle_cursor_;
};

class WithAndWithoutWindowManager : public WindowOnADesktop,
                                    public ::testing::WithParamInterface<bool> {
 protected:
  bool WithWindowManager() const override { return GetParam(); }
};

std::string WindowManagerName(const ::testing::TestParamInfo<bool>& info) {
  return info.param ? "Openbox" : "NoWindowManager";
}

class WithoutWindowManager : public WindowOnADesktop {
 protected:
  bool WithWindowManager() const override { return false; }
};

// ---------------------------------------------------------------------------

// Return while the name field's completion list shows: the list goes with
// the dialog, the next click is a click, the dialog opens again in the
// chosen file's folder with the full name selected, so that typing
// replaces it.
TEST_P(WithAndWithoutWindowManager, AfterReturnInTheCompletionListOneClickOpensTheDialog) {
  TempFolder start, first, second;
  SmallCollection().Write(first.path());
  OldCollection other = SmallCollection();
  other.AddIndex("1", "0", "2", "Other");
  other.Write(second.path());
  other.Write(second.path(), "other");
  const NewFiles small = Converted(SmallCollection()), larger = Converted(other);
  ASSERT_NO_FATAL_FAILURE(StartProgram(start.path()));

  ASSERT_NO_FATAL_FAILURE(OpenDialogWithClick());
  desktop_->Type(first.File("music"));  // the list offers music.alb
  ASSERT_TRUE(Shows(Kind::kPopup, kAppears)) << "the completion list did not come up";
  desktop_->Key("Return");
  ASSERT_NO_FATAL_FAILURE(WaitForConversion(first.path(), small));
  EXPECT_TRUE(Gone(Kind::kPopup, Milliseconds(3000))) << "the completion list stayed on the screen";

  // One click, and the dialog is there; what is typed replaces the last name.
  ASSERT_NO_FATAL_FAILURE(OpenDialogWithClick());
  desktop_->Type(second.File("music.alb"));
  desktop_->Key("Return");
  ASSERT_NO_FATAL_FAILURE(WaitForConversion(second.path(), larger));

  // The dialog opens in the folder of that choice: a bare name is found there.
  ASSERT_NO_FATAL_FAILURE(OpenDialogWithClick());
  desktop_->Type("other");
  desktop_->Key("Return");
  ASSERT_NO_FATAL_FAILURE(WaitForConversion(second.path(), larger, "other"))
      << "'other' was not looked for beside the last choice";

  ASSERT_NO_FATAL_FAILURE(ExitEndsWithZero(false));
}

// A folder's name, typed relative or whole, and Return open that folder;
// the name typed next is taken there.
TEST_P(WithAndWithoutWindowManager, AFolderTypedWithReturnOpensThatFolder) {
  TempFolder start;
  std::filesystem::create_directories(start.File("sub"));
  std::filesystem::create_directories(start.File("whole"));
  SmallCollection().Write(start.File("sub"));
  SmallCollection().Write(start.File("whole"));
  const NewFiles expected = Converted(SmallCollection());
  ASSERT_NO_FATAL_FAILURE(StartProgram(start.path()));

  for (const std::string& folder : {std::string("sub"), start.File("whole")}) {
    SCOPED_TRACE(folder);
    ASSERT_NO_FATAL_FAILURE(OpenDialogWithClick());
    desktop_->Key("ctrl+a");
    desktop_->Type(folder);
    desktop_->Key("Return");
    ASSERT_FALSE(Shows(Kind::kErrorBox, Milliseconds(1500))) << "the folder was taken for a file";
    ASSERT_TRUE(Find(Kind::kFileDialog).has_value()) << "the dialog closed";
    desktop_->Type("music.alb");
    desktop_->Key("Return");
    const std::string where = folder == "sub" ? start.File("sub") : folder;
    ASSERT_NO_FATAL_FAILURE(WaitForConversion(where, expected));
  }
  ASSERT_NO_FATAL_FAILURE(ExitEndsWithZero(false));
}

// While a large collection converts the whole window shows - the labels,
// Exit, nothing of the dialog - the bar moves and the pointer is the wait
// cursor; afterwards the arrow is back and the bar full.
TEST_P(WithAndWithoutWindowManager, TheWholeWindowShowsWhileItConverts) {
  TempFolder start, collection;
  NewFiles expected;
  // Caught in the middle: stopped once a twentieth of the songs are written.
  ASSERT_NO_FATAL_FAILURE(StartLargeConversion(start, collection, &expected));
  const std::string songs = collection.File("music.sg");
  program_->Pause();
  const bool midway = FileSize(songs) < expected.songs.size();
  const CursorImage busy = desktop_->Cursor();
  const QImage shot = desktop_->Screenshot();
  const bool dialog_gone = !Find(Kind::kFileDialog).has_value();
  program_->Resume();
  ASSERT_TRUE(midway) << "the conversion ended before it could be caught";
  ASSERT_FALSE(shot.isNull());

  EXPECT_TRUE(dialog_gone);
  struct Part {
    const char* name;
    QRect area;
  };
  for (const Part& part : {Part{"Label1", kLabel1Area}, Part{"Label2", kLabel2},
                           Part{"Label3", kLabel3}, Part{"Exit", kExit}}) {
    EXPECT_EQ(Differences(shot, idle_, OnScreen(part.area)), 0)
        << part.name << " is not drawn as before the conversion, at " << Q2S(OnScreen(part.area));
  }
  // Nothing else of the window differs either, but for what a conversion
  // changes and the Browse button under the pointer.
  int elsewhere = Differences(shot, idle_, client_);
  for (const QRect& changes : {kBrowse, kEdit1, kBar, kStatus}) {
    elsewhere -= Differences(shot, idle_, OnScreen(changes));
  }
  EXPECT_EQ(elsewhere, 0) << "pixels left over from the dialog";
  // The bar stands between its ends: the row through its middle is partly
  // changed from the empty bar.
  const QRect bar = OnScreen(kBar).adjusted(2, 0, -2, 0);
  const QRect middle_row(bar.left(), bar.center().y(), bar.width(), 1);
  const int filled = Differences(shot, idle_, middle_row);
  EXPECT_GT(filled, 0) << "the bar did not move";
  EXPECT_LT(filled, bar.width()) << "the bar is full before the end";
  EXPECT_NE(busy, idle_cursor_) << "no wait cursor during the conversion";

  ASSERT_NO_FATAL_FAILURE(WaitForConversion(collection.path(), expected));
  const QImage done = Settled(client_);
  ASSERT_FALSE(done.isNull());
  EXPECT_GE(Differences(done, idle_, middle_row), bar.width() * 95 / 100) << "the bar is not full";
  ASSERT_NO_FATAL_FAILURE(ExitEndsWithZero(false));
}

// While it converts, holding the event loop, the window answers the window
// manager's ping at once (a window manager offers to kill a program that
// does not), long before the conversion ends; the user's input stays
// queued meanwhile.
TEST_P(WithAndWithoutWindowManager, WhileItConvertsTheWindowAnswersTheWindowManager) {
  TempFolder start, collection;
  NewFiles expected;
  ASSERT_NO_FATAL_FAILURE(StartLargeConversion(start, collection, &expected));
  const std::optional<XWindow> main = Find(Kind::kMain);
  ASSERT_TRUE(main.has_value());
  const std::string songs = collection.File("music.sg");
  // Asked while the program stands still, so that the question waits in
  // its queue as it would behind a long conversion.
  program_->Pause();
  const std::uintmax_t asked_at = FileSize(songs);
  const long ping = desktop_->Ping(main->id);
  program_->Resume();
  ASSERT_LT(asked_at, expected.songs.size()) << "the conversion ended before it could be caught";
  const bool answered = desktop_->PingAnswered(ping, kConverts);
  const std::uintmax_t answered_at = FileSize(songs);
  EXPECT_TRUE(answered) << "no answer to the ping";
  EXPECT_LT(answered_at, expected.songs.size()) << "answered only once the conversion ended";
  ASSERT_NO_FATAL_FAILURE(WaitForConversion(collection.path(), expected));
  ASSERT_NO_FATAL_FAILURE(ExitEndsWithZero(false));
}

// A file dropped on the window from a file manager (XDND, text/uri-list) is
// taken as if chosen in the dialog: its collection converts.  Two files, a
// folder, or a file whose collection is missing are what the dialog would
// not take or would fail on: the first two are refused at the drop, the
// third shows the error box.
TEST_P(WithAndWithoutWindowManager, AFileDroppedOnTheWindowIsTakenAsIfChosen) {
  TempFolder start, collection;
  SmallCollection().Write(collection.path());
  const NewFiles expected = Converted(SmallCollection());
  ASSERT_NO_FATAL_FAILURE(StartProgram(start.path()));
  const std::optional<XWindow> main = Find(Kind::kMain);
  ASSERT_TRUE(main.has_value());
  const QPoint over = At(kStatus);
  for (const std::vector<std::string>& refused :
       {std::vector<std::string>{collection.File("music.alb"), collection.File("music.ndx")},
        std::vector<std::string>{collection.path()}}) {
    SCOPED_TRACE(refused.size() == 2 ? "two files" : "a folder");
    const Desktop::DropOutcome drop = desktop_->DropFiles(main->id, over, refused, kAppears);
    EXPECT_EQ(drop.failed, "");
    EXPECT_FALSE(drop.accepted);
  }
  EXPECT_FALSE(testing::FileExists(collection.File("music.dx"))) << "a refused drop converted";

  const Desktop::DropOutcome drop =
      desktop_->DropFiles(main->id, over, {collection.File("music.alb")}, kAppears);
  EXPECT_EQ(drop.failed, "");
  EXPECT_TRUE(drop.accepted);
  ASSERT_NO_FATAL_FAILURE(WaitForConversion(collection.path(), expected));

  const Desktop::DropOutcome missing =
      desktop_->DropFiles(main->id, over, {start.File("none.alb")}, kAppears);
  EXPECT_TRUE(missing.accepted);
  EXPECT_TRUE(Shows(Kind::kErrorBox, kAppears)) << "no error box for a missing collection";
  desktop_->Key("Return");  // OK
  ASSERT_TRUE(Gone(Kind::kErrorBox, kAppears));
  ASSERT_NO_FATAL_FAILURE(ExitEndsWithZero(false));
}

// A missing collection shows the error box; under a window manager its
// caption shows whole, as in the main window's title bar.  After OK one
// click on Browse opens the dialog.
TEST_P(WithAndWithoutWindowManager, AMissingCollectionShowsTheErrorBoxWithItsCaptionWhole) {
  TempFolder start;
  ASSERT_NO_FATAL_FAILURE(StartProgram(start.path()));
  std::optional<XWindow> main = Find(Kind::kMain);
  ASSERT_TRUE(main.has_value());
  const QRect main_title(main->frame.left(), main->frame.top(), main->frame.width(),
                         main->client.top() - main->frame.top());

  ASSERT_NO_FATAL_FAILURE(OpenDialogWithClick());
  desktop_->Type(start.File("none.alb"));
  desktop_->Key("Return");
  ASSERT_TRUE(Shows(Kind::kErrorBox, kAppears)) << "no error box";
  ASSERT_NO_FATAL_FAILURE(WaitUntilReady(Kind::kErrorBox));
  if (desktop_->has_window_manager()) {
    const std::optional<XWindow> box = Find(Kind::kErrorBox);
    ASSERT_TRUE(box.has_value());
    const QImage shot = desktop_->Screenshot();
    const QRect box_title(box->frame.left(), box->frame.top(), box->frame.width(),
                          box->client.top() - box->frame.top());
    ASSERT_GT(main_title.height(), 4) << "the main window has no title bar";
    const QImage caption = CaptionIn(idle_.copy(main_title));
    ASSERT_GT(caption.width(), 40) << "no caption found in the main window's title bar";
    EXPECT_TRUE(Contains(shot.copy(box_title), caption))
        << "the box's caption is cut: the box is " << box->frame.width() << " wide, the caption "
        << caption.width();
  }
  desktop_->Key("Return");  // OK
  ASSERT_TRUE(Gone(Kind::kErrorBox, kAppears)) << "OK did not close the box";
  ASSERT_NO_FATAL_FAILURE(OpenDialogWithClick());
  desktop_->Key("Escape");
  ASSERT_TRUE(Gone(Kind::kFileDialog, kAppears));
  ASSERT_NO_FATAL_FAILURE(ExitEndsWithZero(false));
}

// Return and Enter on the focused Browse open the dialog; on the focused
// Exit they end the program with 0.
TEST_P(WithAndWithoutWindowManager, EnterOnAFocusedButtonClicksIt) {
  TempFolder start;
  ASSERT_NO_FATAL_FAILURE(StartProgram(start.path()));
  // Without a window manager nothing makes the window active but a click;
  // one on an empty spot, and Browse, first in the tab order, has the focus.
  if (!desktop_->has_window_manager()) desktop_->Click(At(kEmptySpot));

  for (const char* key : {"Return", "KP_Enter"}) {
    SCOPED_TRACE(key);
    desktop_->Key(key);
    ASSERT_TRUE(Shows(Kind::kFileDialog, kAppears)) << "Enter on Browse opened no dialog";
    ASSERT_NO_FATAL_FAILURE(WaitUntilReady(Kind::kFileDialog));
    desktop_->Key("Escape");
    ASSERT_TRUE(Gone(Kind::kFileDialog, kAppears));
  }
  desktop_->Key("Tab");  // to Edit1
  desktop_->Key("Tab");  // to Exit
  ASSERT_NO_FATAL_FAILURE(ExitEndsWithZero(true));
}

INSTANTIATE_TEST_SUITE_P(Desktop, WithAndWithoutWindowManager, ::testing::Bool(),
                         WindowManagerName);

class AtAScaleFactor : public WindowOnADesktop, public ::testing::WithParamInterface<int> {
 protected:
  bool WithWindowManager() const override { return false; }
};

// Whatever font stands in for MS Sans Serif, and at twice the size on a
// screen that scales, each label's text ends clear of the control beside
// or below it: its last ink lies before the edge of Edit1, above Label3,
// above the bar.
TEST_P(AtAScaleFactor, EveryLabelShowsWholeBesideItsNeighbours) {
  scale_ = GetParam();
  TempFolder start;
  ASSERT_NO_FATAL_FAILURE(
      StartProgram(start.path(), {"QT_SCALE_FACTOR=" + std::to_string(scale_)}));
  const QRgb window = idle_.pixel(At(kEmptySpot));
  auto ink_bounds = [&](const QRect& area) {
    QRect ink;
    const QRect on_screen = OnScreen(area) & idle_.rect();
    for (int y = on_screen.top(); y <= on_screen.bottom(); ++y) {
      for (int x = on_screen.left(); x <= on_screen.right(); ++x) {
        if (ChannelDistance(idle_.pixel(x, y), window) > 60) ink |= QRect(x, y, 1, 1);
      }
    }
    return ink;
  };
  struct Label {
    const char* name;
    QRect reach;   // where its text may go, to the next control
    QPoint limit;  // its ink must end before this point's x (right) or y (bottom)
    bool rightward;
  };
  const Label labels[] = {
      {"Label1", {8, 32, 80, 13}, At(kEdit1.topLeft()), true},
      {"Label2", {8, 64, 305, 32}, At(kLabel3.topLeft()), false},
      {"Label3", {8, 96, 305, 32}, At(kBar.topLeft()), false},
  };
  for (const Label& label : labels) {
    SCOPED_TRACE(label.name);
    const QRect ink = ink_bounds(label.reach);
    ASSERT_FALSE(ink.isNull()) << "no text";
    if (label.rightward) {
      EXPECT_LT(ink.right(), label.limit.x() - scale_) << "the text runs under Edit1";
    } else {
      EXPECT_LT(ink.bottom(), label.limit.y()) << "the text runs into the control below";
    }
  }
  ASSERT_NO_FATAL_FAILURE(ExitEndsWithZero(false));
}

INSTANTIATE_TEST_SUITE_P(Desktop, AtAScaleFactor, ::testing::Values(1, 2),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return "ScaleFactor" + std::to_string(info.param);
                         });

// On a dark palette (here KDE's, as a KDE desktop hands it to the program)
// "klaar" reads: light on the dark window.
TEST_F(WithoutWindowManager, TheStatusLineReadsOnADarkPalette) {
  TempFolder start;
  SmallCollection().Write(start.path());
  std::filesystem::create_directories(ConfigFolder());
  testing::WriteFileBytes(
      ConfigFolder() + "/kdeglobals",
      "[Colors:Window]\nBackgroundNormal=32,35,38\nForegroundNormal=252,252,252\n"
      "[Colors:View]\nBackgroundNormal=20,22,24\nForegroundNormal=252,252,252\n"
      "[Colors:Button]\nBackgroundNormal=41,44,48\nForegroundNormal=252,252,252\n"
      "[Colors:Selection]\nBackgroundNormal=61,174,233\n"
      "ForegroundNormal=252,252,252\n");
  ASSERT_NO_FATAL_FAILURE(
      StartProgram(start.path(), {"XDG_CURRENT_DESKTOP=KDE", "KDE_SESSION_VERSION=5"}));
  ASSERT_NO_FATAL_FAILURE(OpenDialogWithClick());
  desktop_->Type(start.File("music.alb"));
  desktop_->Key("Return");
  ASSERT_NO_FATAL_FAILURE(WaitForConversion(start.path(), Converted(SmallCollection())));
  const QImage shot = Settled(client_);
  ASSERT_FALSE(shot.isNull());

  const QRect status = OnScreen(kStatus);
  const QRgb background = RowBackground(shot, status.top(), status.left(), status.right());
  ASSERT_LT(Gray(background), 80) << "the palette is not dark";
  int contrast = 0;
  for (int y = status.top(); y <= status.bottom(); ++y) {
    for (int x = status.left(); x <= status.right(); ++x) {
      contrast = std::max(contrast, std::abs(Gray(shot.pixel(x, y)) - Gray(background)));
    }
  }
  EXPECT_GE(contrast, 128) << "the status line is hardly darker or lighter than the window";
  ASSERT_NO_FATAL_FAILURE(ExitEndsWithZero(false));
}

}  // namespace
}  // namespace zelvo
