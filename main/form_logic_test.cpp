// What the window does alike with every toolkit, where a toolkit's own
// test cannot reach all of it.
#include "main/form_logic.h"
#include "main/program_args.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "storage/errors.h"
#include "testing/collection.h"
#include "testing/help_page.h"

namespace zelvo {
namespace {

using testing::TempFolder;

// A window that notes what BrowseAndConvert does to it, one line a call.
class RecordingView final : public FormView {
 public:
  explicit RecordingView(std::optional<std::string> choice) : choice_(std::move(choice)) {}

  std::optional<std::string> ChooseFile() override {
    log.push_back("dialog");
    return choice_;
  }
  void SetStatus(const std::string& text) override { log.push_back("status " + text); }
  void TellStatus(const std::string& text) override { log.push_back("tell " + text); }
  void SetFileName(const std::string& bare_name) override { log.push_back("name " + bare_name); }
  void SetWaitCursor(bool on) noexcept override { log.push_back(on ? "wait" : "no wait"); }
  void PaintNow() override { log.push_back("paint"); }
  void KeepAlive() override { ++kept_alive; }
  void ShowProgress(std::uint16_t percent, const std::string& status) override {
    percents.push_back(percent);
    last_progress = status;
    if (log_drawings) log.push_back(std::to_string(percent));
  }
  void ShowError(const std::string& text) override { log.push_back("error " + text); }

  std::vector<std::string> log;  // every call but the progress reports
  bool log_drawings = false;     // and those too, by their percentage
  int kept_alive = 0;            // KeepAlive's calls, one at every report
  std::vector<std::uint16_t> percents;
  std::string last_progress;

 private:
  std::optional<std::string> choice_;
};

// The click from the dialog to "klaar" with each outcome of the dialog and
// of the conversion: what the window shows, in order, and what is thrown.
// The window's help reads as the commands' do, at 80 columns; a mistyped
// option is named with the closest.
TEST(WindowCommandLine, HelpAndAMistypedOption) {
  for (bool windows : {false, true}) {
    const std::string help = WindowHelpText(windows);
    EXPECT_EQ(testing::HelpPageProblem(help, kWindowProgram), "") << help;
    EXPECT_EQ(help.find("/?") != std::string::npos, windows) << help;
  }
  WindowCommandLine line = ParseWindowArguments({"--verison"}, false);
  EXPECT_EQ(line.action, WindowCommandLine::Action::kUsageError);
  EXPECT_EQ(line.error.rfind("unknown option '--verison'; did you mean '--version'? (", 0), 0u)
      << line.error;
  line = ParseWindowArguments({"--frobnicate"}, false);
  EXPECT_EQ(line.error.rfind("unknown option '--frobnicate' (", 0), 0u) << line.error;
}

// A file chosen in another case than the collection's on the disk gives the
// new files the collection's own case: one set, whatever was typed.
TEST(BrowseAndConvert, TheNewFilesTakeTheCollectionsCase) {
  TempFolder folder;
  testing::SmallCollection().Write(folder.path());
  RecordingView view(folder.File("MUSIC.ALB"));
  FileSet files;
  BrowseAndConvert(view, files);
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
    names.insert(entry.path().filename().string());
  }
  EXPECT_EQ(names, (std::set<std::string>{"music.ndx", "music.alb", "music.sng", "music.dx",
                                          "music.cd", "music.sg"}));
}

TEST(BrowseAndConvert, WhatTheWindowShowsForEachOutcome) {
  struct Case {
    const char* name;
    std::function<void(const std::string& folder)> make;  // the collection in folder
    bool cancel;
    std::vector<std::string> log;
    long last;          // the last percentage drawn; -1 for none
    std::string error;  // the message thrown; "" for none
  };
  const std::vector<std::string> kStart = {"dialog", "status Converting", "name music.alb", "wait",
                                           "paint",  "tell Converting"};
  auto with = [&](std::vector<std::string> tail) {
    std::vector<std::string> log = kStart;
    log.insert(log.end(), tail.begin(), tail.end());
    return log;
  };
  const Case cases[] = {
      {"cancelled", [](const std::string&) {}, true, {"dialog"}, -1, ""},
      {"four albums", [](const std::string& f) { testing::SmallCollection().Write(f); }, false,
       with({"status klaar", "tell klaar", "no wait"}), 100, ""},
      {"250 albums: rising to 100",
       [](const std::string& f) {
         testing::OldCollection old;
         old.AddAlbum("A");
         for (int i = 0; i < 250; ++i) old.AddIndex("0", "0", "0");
         old.Write(f);
       },
       false, with({"status klaar", "tell klaar", "no wait"}), 100, ""},
      {"a failure in the last of 250 passes: the status that stands is told",
       [](const std::string& f) {
         testing::OldCollection old;
         old.AddAlbum("A");
         for (int i = 0; i < 249; ++i) old.AddIndex("0", "0", "0");
         old.AddIndex("9", "0", "0");  // no such album
         old.Write(f);
       },
       false, with({"tell Converting - 99%", "no wait"}), 99, "Read beyond end of file"},
      {"a missing song file",
       [](const std::string& f) {
         testing::SmallCollection().Write(f);
         std::filesystem::remove(f + "/music.sng");
       },
       false, with({"no wait"}), -1, "File not found"},
  };
  for (const Case& c : cases) {
    TempFolder folder;
    c.make(folder.path());
    RecordingView view(c.cancel ? std::nullopt
                                : std::optional<std::string>(folder.File("music.alb")));
    FileSet files;
    std::string error;
    try {
      BrowseAndConvert(view, files);
    } catch (const Exception& e) {
      error = e.Message();
    }
    EXPECT_EQ(view.log, c.log) << c.name;
    EXPECT_EQ(error, c.error) << c.name;
    EXPECT_TRUE(std::is_sorted(view.percents.begin(), view.percents.end(), std::less_equal<>()))
        << c.name << ": a percentage shown twice or out of order";
    EXPECT_EQ(view.percents.empty() ? -1L : long{view.percents.back()}, c.last) << c.name;
    if (c.last >= 0) {
      EXPECT_EQ(view.last_progress, ConvertingText(static_cast<std::uint16_t>(c.last))) << c.name;
    }
    // The new files are there once a pass has been reported.
    EXPECT_EQ(testing::FileExists(folder.File("music.dx")), c.last >= 0) << c.name;
  }
}

// The clock of the ProgressReports tests, moved on by hand.
long test_ms = 0;
ProgressReports::Clock::time_point TestNow() {
  return ProgressReports::Clock::time_point(std::chrono::milliseconds(test_ms));
}

// A report is drawn at once if it is the first, else once kDrawEveryMs have
// passed since the last drawn, and the last is drawn at the end; a status
// is told at the start, with a drawing once kTellEveryMs have passed since
// the last told, and at the end, when the conversion ends or fails.
TEST(ProgressReports, DrawnAndToldAtAPaceToFollow) {
  constexpr int kDraw = ProgressReports::kDrawEveryMs;
  constexpr int kTell = ProgressReports::kTellEveryMs;
  struct Report {
    int after_ms;  // since the report before
    std::uint16_t percent;
  };
  struct Case {
    const char* name;
    std::vector<Report> reports;
    bool fails;
    std::vector<std::string> log;  // drawn (the percentage) and told, in order
  };
  const Case cases[] = {
      {"a quick conversion",
       {{1, 0}, {1, 0}, {1, 50}, {1, 100}},
       false,
       {"tell Converting", "0", "100", "status klaar", "tell klaar"}},
      {"drawn every so often, a repeat never",
       {{1, 1}, {kDraw - 1, 2}, {1, 3}, {1, 3}, {1, 4}, {kDraw, 5}},
       false,
       {"tell Converting", "1", "3", "5", "status klaar", "tell klaar"}},
      {"told every few seconds",
       {{1, 1}, {kTell - 1, 2}, {1, 3}, {kDraw, 4}, {kTell, 5}},
       false,
       {"tell Converting", "1", "2", "tell Converting - 2%", "4", "5", "tell Converting - 5%",
        "status klaar", "tell klaar"}},
      {"a failure after a report that waits",
       {{1, 1}, {1, 2}},
       true,
       {"tell Converting", "1", "2", "tell Converting - 2%"}},
      {"a failure after one told",
       {{1, 1}, {kTell, 2}},
       true,
       {"tell Converting", "1", "2", "tell Converting - 2%"}},
      {"a failure before any report", {}, true, {"tell Converting"}},
  };
  for (const Case& c : cases) {
    RecordingView view(std::nullopt);
    view.log_drawings = true;
    {
      ProgressReports reports(view, &TestNow);
      for (const Report& report : c.reports) {
        test_ms += report.after_ms;
        reports.Report(report.percent);
      }
      if (!c.fails) reports.Done();
    }
    EXPECT_EQ(view.log, c.log) << c.name;
  }
}

// The font: the first family that the system draws as it is and in which
// the texts fit, else the last one shrunk until they fit.
TEST(FitFont, TheFirstFamilyThatFitsElseTheStandInShrunk) {
  struct Case {
    const char* name;
    std::set<std::size_t> drawn;  // the families the system draws as they are
    int fits_at;                  // the largest height at which texts fit, any family
    FontFit fit;
  };
  const Case cases[] = {
      {"the first is there and fits", {0, 1, 2}, 13, {0, 13}},
      {"the first is missing", {1, 2}, 13, {1, 13}},
      {"none is there: the stand-in at the height asked", {}, 13, {2, 13}},
      {"nothing fits: the stand-in shrinks", {0, 1, 2}, 9, {2, 9}},
      {"nothing fits even small: the smallest height", {0}, 2, {2, kSmallestFontPixels}},
  };
  for (const Case& c : cases) {
    FontFit fit = FitFont(
        3, 13, [&](std::size_t family) { return c.drawn.count(family) != 0; },
        [&](std::size_t, int pixels) { return pixels <= c.fits_at; });
    EXPECT_EQ(fit.family, c.fit.family) << c.name;
    EXPECT_EQ(fit.pixels, c.fit.pixels) << c.name;
  }
}

// Light and dark windows, and the edge between them: a window exactly as
// light as it is dark counts as light.
TEST(StatusColour, BlackOnALightWindowTheTextColourOnADarkOne) {
  constexpr Rgb kBlack{0, 0, 0};
  constexpr Rgb kText{220, 220, 160};
  struct Case {
    const char* name;
    Rgb window;
    Rgb shown;
  };
  const Case cases[] = {
      {"light grey", {239, 239, 239}, kBlack},
      {"white", {255, 255, 255}, kBlack},
      {"dark grey", {32, 35, 38}, kText},
      {"dark blue", {10, 20, 70}, kText},
      {"black", {0, 0, 0}, kText},
      {"red, half light", {255, 0, 0}, kBlack},
      {"a shade darker", {254, 0, 0}, kText},
      {"mid grey, half light", {127, 128, 127}, kBlack},
      {"mid grey, a shade darker", {127, 127, 127}, kText},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StatusColour(c.window, kText), c.shown) << c.name;
  }
}

}  // namespace
}  // namespace zelvo
