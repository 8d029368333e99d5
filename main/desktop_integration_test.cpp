// The window as a desktop program: started by a file manager through its
// desktop entry with a collection's file, read by a screen reader over
// AT-SPI, its command line and its word without a display, and its file
// dialog on a small screen at twice the scale.  The built zelvo-convertor
// runs as a process of its own on an X server of the test's own (with
// openbox), on a session bus of its own with the accessibility bus
// (dbus-run-session), read by atspi_probe.py through Debian's AT-SPI
// bindings, and driven from outside with xdotool.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QPoint>
#include <QRect>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "conversion/conversion.h"
#include "testing/collection.h"
#include "testing/process.h"
#include "testing/x_desktop.h"

namespace zelvo {
namespace {

using testing::ChildProcess;
using testing::Desktop;
using testing::Milliseconds;
using testing::NewFiles;
using testing::OldCollection;
using testing::ReadFileBytes;
using testing::ReadNewFiles;
using testing::SmallCollection;
using testing::TempFolder;
using testing::WaitFor;
using testing::WriteFileBytes;
using testing::XWindow;

constexpr const char* kProgram = ZELVO_CONVERTOR_EXE;
constexpr const char* kVersion = ZELVO_VERSION;
constexpr const char* kDesktopEntry = ZELVO_DESKTOP_ENTRY;
constexpr const char* kProbe = ZELVO_ATSPI_PROBE;
constexpr const char* kScreenReaderSession = ZELVO_SCREEN_READER_SESSION;
constexpr const char* kLeakSuppressions = ZELVO_DESKTOP_LSAN_SUPPRESSIONS;
constexpr const char* kSystemPython = "/usr/bin/python3";  // Debian's, with its gi bindings

constexpr Milliseconds kAppears(30000);
constexpr Milliseconds kConverts(120000);
constexpr Milliseconds kEnds(20000);

// The controls, in the window's client area.
const QPoint kBrowse{269, 38};
const QPoint kExit{269, 196};

NewFiles Converted(const OldCollection& collection) {
  TempFolder scratch;
  collection.Write(scratch.path());
  FileSet files;
  ConversionRun(files, scratch.path(), "music.alb", nullptr);
  return ReadNewFiles(scratch.path());
}

bool Alive(pid_t pid) { return pid > 0 && ::kill(pid, 0) == 0; }

// The line of an accessibility tree dump for the object of role and name,
// or "" when there is none.
std::string LineOf(const std::string& dump, const std::string& role, const std::string& name) {
  std::istringstream lines(dump);
  const std::string head = role + " | '" + name + "' |";
  for (std::string line; std::getline(lines, line);) {
    const std::size_t start = line.find_first_not_of(' ');
    if (start != std::string::npos && line.compare(start, head.size(), head) == 0) return line;
  }
  return "";
}

// The screen rectangle at the end of a dump line ("x,y wxh").
QRect ExtentsOf(const std::string& line) {
  static const std::regex kBox(R"((-?\d+),(-?\d+) (\d+)x(\d+)$)");
  std::smatch m;
  if (!std::regex_search(line, m, kBox)) return {};
  return {std::stoi(m[1]), std::stoi(m[2]), std::stoi(m[3]), std::stoi(m[4])};
}

// Each case on a desktop of its own, with the program under atspi_probe.py
// on a session bus of its own.
class OnTheDesktop : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"dbus-run-session", kSystemPython}) {
      if (!testing::OnPath(tool) && ::access(tool, X_OK) != 0) {
        GTEST_SKIP() << tool << " is missing; scripts/install-deps.sh installs it";
      }
    }
    if (testing::RunCommand({kSystemPython, "-c",
                             "import gi; gi.require_version('Atspi', '2.0'); "
                             "from gi.repository import Atspi"},
                            testing::EnvironmentWith({}), kEnds) != 0) {
      GTEST_SKIP() << "no AT-SPI bindings for Python (python3-gi, gir1.2-atspi-2.0); "
                      "scripts/install-deps.sh installs them";
    }
  }

  void TearDown() override {
    if (probe_ != nullptr && probe_->Running()) probe_.reset();
    if (Alive(pid_)) ::kill(pid_, SIGKILL);  // started by a launcher, not by us
    if (HasFailure()) {
      std::cerr << "program and probe log:\n"
                << ReadFileBytes(files_.File("probe.log")) << "\nevents:\n"
                << ReadFileBytes(out_.File("events")) << "\n";
    }
  }

  // Starts the desktop, with openbox; why it could not, or "".
  std::string StartDesktop(const std::string& screen = "1024x768") {
    std::string why_not;
    desktop_ = Desktop::Start(true, files_.path(), &why_not, screen);
    return desktop_ == nullptr ? why_not : "";
  }

  std::vector<std::string> ProgramEnvironment(std::vector<std::string> env = {}) const {
    const std::string config = files_.File("config"), runtime = files_.File("runtime");
    std::filesystem::create_directories(config);
    std::filesystem::create_directories(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    env.push_back("XDG_CONFIG_HOME=" + config);
    env.push_back("XDG_RUNTIME_DIR=" + runtime);
    // The accessibility bridge's leak is known by a frame past Qt's own.
    env.push_back(testing::LeakOptionsWithSuppressions(kLeakSuppressions, true));
    return desktop_->Environment(env);
  }

  // Starts argv under the probe in folder cwd and waits until the
  // program's window shows and its tree is read.  With pid_file, argv only
  // launches the program, which writes its id there.  With main_active,
  // until the window manager has made the window active.
  void StartUnderProbe(const std::vector<std::string>& argv, const std::string& cwd,
                       std::vector<std::string> env = {}, const std::string& pid_file = "",
                       bool main_active = true) {
    std::vector<std::string> command{"dbus-run-session", "--", kSystemPython, kProbe};
    if (!pid_file.empty()) command.insert(command.end(), {"--pid-file", pid_file});
    command.push_back(out_.path());
    command.insert(command.end(), argv.begin(), argv.end());
    probe_ = std::make_unique<ChildProcess>(command, ProgramEnvironment(std::move(env)), cwd,
                                            files_.File("probe.log"));
    ASSERT_TRUE(WaitFor([&] { return !ReadFileBytes(out_.File("pid")).empty(); }, kAppears))
        << "the program did not show in the accessibility tree";
    pid_ = std::stoi(ReadFileBytes(out_.File("pid")));
    ASSERT_TRUE(WaitFor([&] { return Main().has_value(); }, kAppears)) << "no window";
    if (!main_active) return;
    ASSERT_TRUE(WaitFor([&] { return desktop_->ActiveWindow() == Main()->id; }, kAppears))
        << "the window manager did not make the window active";
  }

  // Starts argv with Orca, the screen reader (screen_reader_session.sh), in
  // folder cwd and waits until the program's window shows, active.  Sets
  // *skipped to why when no screen reader can run here.
  void StartUnderScreenReader(const std::vector<std::string>& argv, const std::string& cwd,
                              std::string* skipped) {
    std::vector<std::string> command{"dbus-run-session", "--", kScreenReaderSession, out_.path()};
    command.insert(command.end(), argv.begin(), argv.end());
    probe_ = std::make_unique<ChildProcess>(command, ProgramEnvironment(), cwd,
                                            files_.File("screen-reader.log"));
    const auto has_pid = [&] { return !ReadFileBytes(out_.File("pid")).empty(); };
    WaitFor([&] { return !probe_->Running() || has_pid(); }, kAppears);
    if (!has_pid() && !probe_->Running() && probe_->WaitForExit(kEnds) == 77) {
      *skipped = ReadFileBytes(files_.File("screen-reader.log"));
      return;
    }
    ASSERT_TRUE(has_pid()) << "Orca did not start: "
                           << ReadFileBytes(files_.File("screen-reader.log"));
    pid_ = std::stoi(ReadFileBytes(out_.File("pid")));
    ASSERT_TRUE(WaitFor([&] { return Main().has_value(); }, kAppears)) << "no window";
    ASSERT_TRUE(WaitFor([&] { return desktop_->ActiveWindow() == Main()->id; }, kAppears))
        << "the window manager did not make the window active";
  }

  // Waits until the screen reader has had nothing to do for a second (its
  // log stays as it is); false if it never rests.
  bool WaitForQuietScreenReader() {
    std::uintmax_t size = 0;
    int quiet = 0;
    return WaitFor(
        [&] {
          std::error_code error;
          const std::uintmax_t now = std::filesystem::file_size(out_.File("orca.debug"), error);
          quiet = now == size ? quiet + 1 : 0;
          size = now;
          return quiet >= 10;
        },
        kEnds, Milliseconds(100));
  }

  // What the screen reader has said so far, one utterance a line.
  std::vector<std::string> Spoken() {
    std::vector<std::string> spoken;
    std::istringstream log(ReadFileBytes(out_.File("orca.debug")));
    const std::string mark = "SPEECH OUTPUT: '";
    for (std::string line; std::getline(log, line);) {
      const std::size_t at = line.find(mark);
      if (at == std::string::npos) continue;
      std::size_t end = line.find("'{", at);  // before the speech's properties
      if (end == std::string::npos) end = line.rfind('\'');
      if (end > at + mark.size()) {
        spoken.push_back(line.substr(at + mark.size(), end - at - mark.size()));
      }
    }
    return spoken;
  }

  std::optional<XWindow> Find(bool dialog, bool ours) {
    for (const XWindow& w : desktop_->Windows(pid_)) {
      if (w.override_redirect) continue;
      if (w.Is("DIALOG") == dialog && (w.title == "Zelvo Convertor") == ours) return w;
    }
    return std::nullopt;
  }
  std::optional<XWindow> Main() { return Find(false, true); }
  std::optional<XWindow> FileDialog() { return Find(true, false); }
  std::optional<XWindow> ErrorBox() { return Find(true, true); }

  // The trees of the program's windows as the probe reads them now.
  std::string Dump(const std::string& name) {
    WriteFileBytes(out_.File("request.part"), name);
    std::filesystem::rename(out_.File("request.part"), out_.File("request"));
    EXPECT_TRUE(WaitFor([&] { return !std::filesystem::exists(out_.File("request")); }, kAppears))
        << "the probe did not read the tree";
    std::string dump = ReadFileBytes(out_.File(name));
    std::cout << "--- accessibility tree, " << name << ":\n" << dump;
    return dump;
  }

  std::vector<std::string> Events() {
    std::vector<std::string> events;
    std::istringstream lines(ReadFileBytes(out_.File("events")));
    for (std::string line; std::getline(lines, line);) events.push_back(line);
    return events;
  }

  void ClickInMain(QPoint spot, int scale = 1) {
    const std::optional<XWindow> main = Main();
    ASSERT_TRUE(main.has_value());
    desktop_->Click(main->client.topLeft() + spot * scale);
  }

  void WaitForConversion(const std::string& folder, const NewFiles& expected) {
    ASSERT_TRUE(WaitFor([&] { return ErrorBox().has_value() || ReadNewFiles(folder) == expected; },
                        kConverts))
        << "no conversion in " << folder;
    ASSERT_FALSE(ErrorBox().has_value()) << "an error box instead of the conversion";
  }

  void ExitEnds(int scale = 1) {
    ClickInMain(kExit, scale);
    ASSERT_TRUE(WaitFor([&] { return !Alive(pid_); }, kEnds)) << "Exit did not end the program";
    ASSERT_TRUE(WaitFor([&] { return !probe_->Running(); }, kEnds))
        << "what ran beside the program did not end after it";
    EXPECT_EQ(probe_->WaitForExit(kEnds), 0) << "the program's exit status";
  }

  TempFolder files_;  // logs, settings
  TempFolder out_;    // what the probe writes
  std::unique_ptr<Desktop> desktop_;
  std::unique_ptr<ChildProcess> probe_;
  pid_t pid_ = -1;
};

// A file manager opens a collection's file with the program through its
// desktop entry: the entry's Exec line, expanded by gio as a file manager
// expands it, converts that collection at once, to "klaar", whatever the
// folder is called; the dialog then opens in that folder with the file's
// full name, so that Return converts it again.
TEST_F(OnTheDesktop, OpensACollectionFromItsDesktopEntry) {
  if (const std::string why_not = StartDesktop(); !why_not.empty()) GTEST_SKIP() << why_not;
  TempFolder home;
  const std::string folder = home.File("Meine Sammlung \xC3\xA4");  // a blank and an umlaut
  std::filesystem::create_directories(folder);
  SmallCollection().Write(folder);
  const NewFiles expected = Converted(SmallCollection());

  // The installed entry, with the built program in the place of the
  // installed one: a wrapper that says which process it becomes.
  const std::string entry = ReadFileBytes(kDesktopEntry);
  std::smatch exec;
  ASSERT_TRUE(std::regex_search(entry, exec, std::regex("\nExec=zelvo-convertor( [^\n]*)\n")))
      << entry;
  const std::string pid_file = files_.File("program.pid");
  const std::string wrapper = files_.File("zelvo-convertor");
  WriteFileBytes(wrapper, "#!/bin/sh\necho $$ > '" + pid_file + "'\nexec '" +
                              std::string(kProgram) + "' \"$@\"\n");
  std::filesystem::permissions(wrapper, std::filesystem::perms::owner_all);
  const std::string launched_entry = files_.File("org.example.zelvo_convertor.desktop");
  WriteFileBytes(launched_entry, std::regex_replace(entry, std::regex("\nExec=zelvo-convertor"),
                                                    "\nExec=" + wrapper));
  const std::string file = folder + "/music.alb";
  std::vector<std::string> launch{"gio", "launch", launched_entry, file};
  if (!testing::OnPath("gio")) {
    std::cout << "gio is missing (libglib2.0-bin): the entry's Exec line is expanded by hand\n";
    ASSERT_EQ(exec[1].str(), " %f");
    launch = {wrapper, file};
  }
  ASSERT_NO_FATAL_FAILURE(StartUnderProbe(launch, home.path(), {}, pid_file));
  ASSERT_NO_FATAL_FAILURE(WaitForConversion(folder, expected));

  // A dock ties the window to the entry by its class.
  std::smatch wm_class;
  ASSERT_TRUE(std::regex_search(entry, wm_class, std::regex("\nStartupWMClass=([^\n]*)\n")));
  std::string xprop;
  ASSERT_EQ(testing::RunCommand({"xprop", "-id", std::to_string(Main()->id), "WM_CLASS"},
                                desktop_->Environment(), kEnds, &xprop),
            0);
  EXPECT_EQ(xprop, "WM_CLASS(STRING) = \"zelvo-convertor\", \"" + wm_class[1].str() + "\"\n");

  ASSERT_TRUE(WaitFor([&] { return !LineOf(Dump("opened"), "label", "klaar").empty(); }, kEnds))
      << "the status line does not read klaar";
  const std::string opened = Dump("opened");
  EXPECT_NE(LineOf(opened, "text", "File to Convert").find("text 'music.alb'"), std::string::npos)
      << "Edit1 does not show the file's bare name";
  EXPECT_NE(LineOf(opened, "progress bar", "Conversion progress").find("value 100"),
            std::string::npos)
      << "the bar is not full";

  // The dialog holds the file's full name: Return converts it again.
  for (const char* extension : {".dx", ".cd", ".sg"}) {
    std::filesystem::remove(folder + "/music" + extension);
  }
  ASSERT_NO_FATAL_FAILURE(ClickInMain(kBrowse));
  ASSERT_TRUE(WaitFor([&] { return FileDialog().has_value(); }, kAppears)) << "no dialog";
  ASSERT_TRUE(WaitFor([&] { return desktop_->ActiveWindow() == FileDialog()->id; }, kAppears));
  desktop_->Key("Return");
  ASSERT_NO_FATAL_FAILURE(WaitForConversion(folder, expected));
  ASSERT_NO_FATAL_FAILURE(ExitEnds());
}

// A file that names no collection shows the error box, exactly as from the
// dialog, and the window stays: a relative name is taken from the folder
// the program started in.
TEST_F(OnTheDesktop, AFileOfNoCollectionShowsTheErrorBox) {
  if (const std::string why_not = StartDesktop(); !why_not.empty()) GTEST_SKIP() << why_not;
  TempFolder start;
  ASSERT_NO_FATAL_FAILURE(StartUnderProbe({kProgram, "none.alb"}, start.path(), {}, "", false));
  ASSERT_TRUE(WaitFor([&] { return ErrorBox().has_value(); }, kAppears)) << "no error box";
  ASSERT_TRUE(
      WaitFor([&] { return !LineOf(Dump("error"), "label", "File not found.").empty(); }, kEnds))
      << "the box does not say File not found.";
  const std::string error = Dump("error");
  EXPECT_NE(LineOf(error, "label", "Converting"), "") << "the status line";
  EXPECT_NE(LineOf(error, "text", "File to Convert").find("text 'none.alb'"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(start.File("none.dx"))) << "a new file was created";
  desktop_->Key("Return");  // OK
  ASSERT_TRUE(WaitFor([&] { return !ErrorBox().has_value(); }, kAppears));
  ASSERT_NO_FATAL_FAILURE(ExitEnds());
}

// A screen reader hears every control by its role and name, the box by the
// label in front of it, and each new status once.
TEST_F(OnTheDesktop, TheWindowReadsToAScreenReader) {
  if (const std::string why_not = StartDesktop(); !why_not.empty()) GTEST_SKIP() << why_not;
  TempFolder start;
  SmallCollection().Write(start.path());
  const NewFiles expected = Converted(SmallCollection());
  ASSERT_NO_FATAL_FAILURE(StartUnderProbe({kProgram}, start.path()));

  const std::string before = Dump("before");
  struct Expected {
    const char* role;
    const char* name;
    const char* has;  // a part of the line: a relation, a state, a value
  };
  for (const Expected& e : {
           Expected{"label", "File to Convert: ", "label-for 'File to Convert'"},
           Expected{"text", "File to Convert", "labelled-by 'File to Convert: '"},
           Expected{"text", "File to Convert", "read-only"},
           Expected{"push button", "Browse", "focusable"},
           Expected{"push button", "Exit", "focusable"},
           Expected{"progress bar", "Conversion progress", "value 0"},
           Expected{"label", " ", "showing"},
       }) {
    SCOPED_TRACE(std::string(e.role) + " '" + e.name + "'");
    const std::string line = LineOf(before, e.role, e.name);
    ASSERT_NE(line, "") << "not in the tree";
    EXPECT_NE(line.find(e.has), std::string::npos) << line;
  }
  ASSERT_TRUE(Events().empty()) << "a name changed before anything happened";

  ASSERT_NO_FATAL_FAILURE(ClickInMain(kBrowse));
  ASSERT_TRUE(WaitFor([&] { return FileDialog().has_value(); }, kAppears)) << "no dialog";
  ASSERT_TRUE(WaitFor([&] { return desktop_->ActiveWindow() == FileDialog()->id; }, kAppears));
  desktop_->Type(start.File("music.alb"));
  desktop_->Key("Return");
  ASSERT_NO_FATAL_FAILURE(WaitForConversion(start.path(), expected));

  // "Converting" and "klaar", each told once: a conversion this quick tells
  // no percentage between them.  Each is told twice: as the status line's
  // new name, and by the name of the notification that shows it to a
  // screen reader.
  constexpr std::size_t kStatuses = 2;
  ASSERT_TRUE(WaitFor([&] { return Events().size() >= 2 * kStatuses; }, kEnds))
      << Events().size() << " announcements";
  std::vector<std::string> names, notices;
  for (const std::string& event : Events()) {
    (event.rfind("label | '", 0) == 0 ? names : notices).push_back(event);
  }
  EXPECT_EQ(names.size(), kStatuses) << "each status is announced once";
  EXPECT_EQ(notices.size(), kStatuses) << "each status is announced once";
  ASSERT_FALSE(names.empty());
  ASSERT_FALSE(notices.empty());
  EXPECT_EQ(names.back(), "label | 'klaar'");
  EXPECT_EQ(notices.back(), "notification | 'klaar'");

  const std::string after = Dump("after");
  EXPECT_NE(LineOf(after, "label", "klaar"), "");
  EXPECT_NE(LineOf(after, "text", "File to Convert").find("text 'music.alb'"), std::string::npos);
  EXPECT_NE(LineOf(after, "progress bar", "Conversion progress").find("value 100"),
            std::string::npos);
  ASSERT_NO_FATAL_FAILURE(ExitEnds());
}

// A screen reader, Orca itself, says "klaar" when a conversion ends: the
// status line tells the statuses as notifications, which a screen reader
// speaks as they come.  Started through "Open with", as a file manager
// starts it, and through Browse and the dialog; and a collection as large
// as a new one can be, whose conversion shows every percentage within a
// second or two: told of each, or of the bar's every position, a screen
// reader falls so far behind that it drops what comes.
struct SpokenCase {
  const char* name;
  bool through_browse;
  bool largest;  // of 10,000 albums and 990,000 songs, else the small one
};
void PrintTo(const SpokenCase& c, std::ostream* os) { *os << c.name; }

class ScreenReader : public OnTheDesktop, public ::testing::WithParamInterface<SpokenCase> {};

TEST_P(ScreenReader, SaysKlaarWhenTheConversionEnds) {
  const SpokenCase& c = GetParam();
  if (const std::string why_not = StartDesktop(); !why_not.empty()) GTEST_SKIP() << why_not;
#ifdef ZELVO_SANITIZED
  if (c.largest) {
    GTEST_SKIP() << "the sanitized program converts three times slower and answers the screen "
                    "reader as much slower; the plain build runs this case";
  }
#endif
  OldCollection collection = SmallCollection();
  if (c.largest) {
    collection = OldCollection();
    collection.AddAlbum("Album");
    for (int i = 0; i < 99; ++i) collection.AddSong("Song " + std::to_string(i));
    for (int i = 0; i < 10000; ++i) collection.AddIndex("0", "0", "99");
  }
  const NewFiles expected = Converted(collection);
  TempFolder start;
  collection.Write(start.path());
  std::vector<std::string> argv{kProgram};
  if (!c.through_browse) argv.push_back(start.File("music.alb"));
  std::string skipped;
  ASSERT_NO_FATAL_FAILURE(StartUnderScreenReader(argv, start.path(), &skipped));
  if (!skipped.empty()) GTEST_SKIP() << skipped;
  if (c.through_browse) {
    ASSERT_NO_FATAL_FAILURE(ClickInMain(kBrowse));
    ASSERT_TRUE(WaitFor([&] { return FileDialog().has_value(); }, kAppears)) << "no dialog";
    ASSERT_TRUE(WaitFor([&] { return desktop_->ActiveWindow() == FileDialog()->id; }, kAppears));
    // As a person types who listens to each key's echo: the dialog shows
    // the folder the program started in, and Return once the screen
    // reader has caught up with the typing.
    desktop_->Type("music.alb");
    ASSERT_TRUE(WaitForQuietScreenReader()) << "Orca does not come to rest";
    desktop_->Key("Return");
  }
  ASSERT_NO_FATAL_FAILURE(WaitForConversion(start.path(), expected));
  const auto klaar = [this] {
    const std::vector<std::string> spoken = Spoken();
    return std::find(spoken.begin(), spoken.end(), "notification klaar.") != spoken.end();
  };
  const bool said = WaitFor(klaar, kEnds);
  std::string spoken;
  for (const std::string& s : Spoken()) spoken += "  " + s + "\n";
  std::cout << "Orca said:\n" << spoken;
  EXPECT_TRUE(said) << "Orca did not say klaar";
  ASSERT_NO_FATAL_FAILURE(ExitEnds());
}

INSTANTIATE_TEST_SUITE_P(OnTheDesktop, ScreenReader,
                         ::testing::Values(SpokenCase{"ThroughOpenWith", false, false},
                                           SpokenCase{"ThroughBrowse", true, false},
                                           SpokenCase{"OfTheLargestCollection", false, true}),
                         [](const ::testing::TestParamInfo<SpokenCase>& info) {
                           return std::string(info.param.name);
                         });

// At twice the scale on a 1280 x 800 screen the file dialog lies inside the
// screen, frame and all, and its Cancel is there to click.
TEST_F(OnTheDesktop, TheDialogFitsASmallScreenAtScaleTwo) {
  if (const std::string why_not = StartDesktop("1280x800"); !why_not.empty())
    GTEST_SKIP() << why_not;
  TempFolder start;
  constexpr int kScale = 2;
  ASSERT_NO_FATAL_FAILURE(StartUnderProbe({kProgram}, start.path(), {"QT_SCALE_FACTOR=2"}));
  const QRect screen(0, 0, 1280, 800);

  for (int opening = 1; opening <= 2; ++opening) {
    SCOPED_TRACE("opening " + std::to_string(opening));
    ASSERT_NO_FATAL_FAILURE(ClickInMain(kBrowse, kScale));
    ASSERT_TRUE(WaitFor([&] { return FileDialog().has_value(); }, kAppears)) << "no dialog";
    ASSERT_TRUE(WaitFor([&] { return desktop_->ActiveWindow() == FileDialog()->id; }, kAppears));
    const XWindow dialog = *FileDialog();
    EXPECT_TRUE(screen.contains(dialog.frame))
        << "the dialog's frame " << dialog.frame.x() << "," << dialog.frame.y() << " "
        << dialog.frame.width() << "x" << dialog.frame.height() << " leaves the screen";
    // Qt gives assistive technology the places in its own pixels, before the
    // scale.
    const QRect unscaled = ExtentsOf(LineOf(Dump("dialog"), "push button", "Cancel"));
    const QRect cancel(unscaled.topLeft() * kScale, unscaled.size() * kScale);
    ASSERT_FALSE(cancel.isEmpty()) << "no Cancel in the dialog";
    EXPECT_TRUE(screen.contains(cancel) && dialog.client.contains(cancel))
        << "Cancel at " << cancel.x() << "," << cancel.y() << " is cut off";
    desktop_->Click(cancel.center());
    ASSERT_TRUE(WaitFor([&] { return !FileDialog().has_value(); }, kAppears))
        << "a click on Cancel did not close the dialog";
  }
  ASSERT_NO_FATAL_FAILURE(ExitEnds(kScale));
}

// The command line: --help and --version print on standard output and end
// with 0, without a display; a second FILE and an unknown option are usage
// errors; without a display the program says so in one line and ends with
// 1, whichever way the display is missing.
TEST(CommandLine, HelpVersionUsageErrorsAndNoDisplay) {
  TempFolder scratch;
  std::string why_not;
  std::unique_ptr<Desktop> desktop = Desktop::Start(false, scratch.path(), &why_not);
  if (desktop == nullptr) GTEST_SKIP() << why_not;
  const std::vector<std::string> no_display{"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM="};
  const std::vector<std::string> live{"DISPLAY=" + desktop->display(),
                                      "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM="};
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> env;
    int status;
    const char* out;  // regex of standard output, whole
    const char* err;  // regex of standard error, whole
  };
  const std::string version = std::string("zelvo-convertor ") + kVersion + "\n";
  const char* const kUsage =
      "zelvo-convertor: [^\n]+\nUsage: zelvo-convertor \\[FILE\\]  \\(--help for more\\)\n";
  const char* const kNoDisplayLine =
      "zelvo-convertor: needs a graphical display, but [^\n]+; to convert without one, use "
      "zelvo-convert PATH\n";
  const std::vector<Case> cases = {
      {{"--help"},
       no_display,
       0,
       "Usage: zelvo-convertor \\[FILE\\]\n[\\s\\S]*zelvo-convert [\\s\\S]*",
       ""},
      {{"-h"}, live, 0, "Usage: zelvo-convertor \\[FILE\\]\n[\\s\\S]*", ""},
      {{"--version"}, no_display, 0, version.c_str(), ""},
      {{"a.alb", "b.alb"}, live, 2, "", kUsage},
      {{"--bogus"}, live, 2, "", kUsage},
      {{"-x", "music.alb"}, live, 2, "", kUsage},
      {{""}, live, 2, "", kUsage},
      {{}, no_display, 1, "", kNoDisplayLine},
      {{"music.alb"}, no_display, 1, "", kNoDisplayLine},
      {{}, {"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM=xcb"}, 1, "", kNoDisplayLine},
      {{},
       {"DISPLAY=" + desktop->display(), "QT_QPA_PLATFORM=wayland", "WAYLAND_DISPLAY="},
       1,
       "",
       kNoDisplayLine},
      // Qt itself fails: a platform plugin that does not exist, a display
      // that no server holds.
      {{},
       {"DISPLAY=" + desktop->display(), "QT_QPA_PLATFORM=doesnotexist"},
       1,
       "",
       kNoDisplayLine},
      {{}, {"DISPLAY=:9999", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM="}, 1, "", kNoDisplayLine},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& a : c.args) shown += " '" + a + "'";
    for (const std::string& e : c.env) shown += " " + e;
    SCOPED_TRACE(shown);
    const std::string out = scratch.File("out"), err = scratch.File("err");
    std::vector<std::string> argv{"/bin/sh", "-c", "exec \"$0\" \"$@\" >\"$OUT\" 2>\"$ERR\"",
                                  kProgram};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    std::vector<std::string> env = c.env;
    env.insert(env.end(), {"OUT=" + out, "ERR=" + err});
    EXPECT_EQ(testing::RunCommand(argv, testing::EnvironmentWith(env), kEnds), c.status);
    const std::string out_text = ReadFileBytes(out), err_text = ReadFileBytes(err);
    EXPECT_TRUE(std::regex_match(out_text, std::regex(c.out))) << "standard output:\n" << out_text;
    EXPECT_TRUE(std::regex_match(err_text, std::regex(c.err))) << "standard error:\n" << err_text;
  }
}

// Memory short anywhere in the window's start-up (a real address-space
// limit, from where the loader gives up to where the window runs): each
// limit ends in the loader's failure (127), in "zelvo-convertor: Out of
// memory." and 1, in the one line of a toolkit that could not start, or in
// a window that runs until it is stopped; never in an abort.  The limits run
// side by side, the window offscreen.
TEST(CommandLine, MemoryShortEndsTheWindowWithAMessage) {
#ifdef ZELVO_SANITIZED
  GTEST_SKIP() << "the sanitizers reserve far more address space than any limit here";
#else
  TempFolder scratch;
  const std::string script =
      "cd \"$OUT\" && seq 48 4 240 | xargs -P 12 -I@ sh -c "
      "'(ulimit -v $((@ * 1024)); exec timeout 5 \"$0\") >/dev/null 2>@.err; echo $? >@.status' "
      "\"$0\"";
  ASSERT_EQ(testing::RunCommand(
                {"/bin/sh", "-c", script, kProgram},
                testing::EnvironmentWith({"QT_QPA_PLATFORM=offscreen", "OUT=" + scratch.path()}),
                Milliseconds(240000)),
            0);
  int out_of_memory = 0, ran = 0;
  for (int mb = 48; mb <= 240; mb += 4) {
    const std::string err = ReadFileBytes(scratch.File(std::to_string(mb) + ".err"));
    const int status =
        std::atoi(ReadFileBytes(scratch.File(std::to_string(mb) + ".status")).c_str());
    SCOPED_TRACE(std::to_string(mb) + " MB: status " + std::to_string(status) + ", " +
                 err.substr(err.size() > 300 ? err.size() - 300 : 0));
    EXPECT_EQ(err.find("terminate"), std::string::npos);
    if (status == 127) continue;  // the loader
    if (status == 124) {
      ++ran;  // stopped, running
      continue;
    }
    EXPECT_EQ(status, 1);
    const bool short_of_memory = err.ends_with("zelvo-convertor: Out of memory.\n");
    EXPECT_TRUE(short_of_memory ||
                err.find("zelvo-convertor: needs a graphical display") != std::string::npos);
    if (short_of_memory) ++out_of_memory;
  }
  EXPECT_GT(out_of_memory, 0) << "no limit ran short inside the toolkit";
  EXPECT_GT(ran, 0) << "no limit let the window run";
#endif
}

}  // namespace
}  // namespace zelvo
