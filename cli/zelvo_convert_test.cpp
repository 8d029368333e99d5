// The zelvo-convert command, run as a user runs it.
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "conversion/conversion.h"
#include "testing/collection.h"
#include "testing/process.h"

namespace zelvo {
namespace {

using testing::RunProgram;
using testing::TempFolder;

const char* const kExe = ZELVO_CONVERT_EXE;

TEST(ZelvoConvert, ConvertsEachPathAndReportsFailuresAndGoesOn) {
  TempFolder good, bad, reference;
  testing::SmallCollection().Write(good.path());
  testing::SmallCollection().Write(reference.path());
  FileSet files;
  ConversionRun(files, reference.path(), "music.alb", nullptr);

  std::string missing = bad.File("music.alb");
  std::string album = good.File("music.alb");
  auto result = RunProgram({kExe, missing, album});
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.out, album + ": klaar (4 albums, 7 songs)\n");
  EXPECT_EQ(result.err, "zelvo-convert: " + missing + ": File not found.\n");
  EXPECT_EQ(testing::ReadNewFiles(good.path()), testing::ReadNewFiles(reference.path()));
  EXPECT_FALSE(testing::FileExists(bad.File("music.dx")));
}

TEST(ZelvoConvert, PathWithoutFolderIsTheCurrentFolder) {
  TempFolder folder;
  testing::SmallCollection().Write(folder.path(), "cds");
  auto result = RunProgram({kExe, "--quiet", "cds.ndx"}, folder.path());
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.out, "cds.ndx: klaar (4 albums, 7 songs)\n");
  EXPECT_EQ(result.err, "");  // no progress bar when stderr is not a terminal
  EXPECT_TRUE(testing::FileExists(folder.File("cds.sg")));
}

TEST(ZelvoConvert, ConversionErrorsCarryTheirMessage) {
  TempFolder folder;
  testing::OldCollection old = testing::SmallCollection();
  testing::SetText(old.index[1].AlbumNo, "7");
  old.Write(folder.path());
  auto result = RunProgram({kExe, folder.File("music.alb")});
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.err,
            "zelvo-convert: " + folder.File("music.alb") + ": Read beyond end of file.\n");

  // A quoted field is shown whole, NUL bytes and all.
  testing::SetText(old.index[1].AlbumNo, std::string("\0" "7x", 3));
  old.Write(folder.path());
  result = RunProgram({kExe, folder.File("music.alb")});
  EXPECT_EQ(result.err, "zelvo-convert: " + folder.File("music.alb") + ": '" + std::string(1, '\0') +
                            "7x' is not a valid integer value.\n");
}

TEST(ZelvoConvert, UsageAndItsErrors) {
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    std::string out_has, err_has;
  } cases[] = {
      {{}, 2, "", "Usage: zelvo-convert"},
      {{"--bogus", "x.alb"}, 2, "", "Usage: zelvo-convert"},
      {{"--help"}, 0, "PATH", ""},
      {{"--version"}, 0, "zelvo-convert 1.2", ""},
  };
  for (const Case& c : cases) {
    std::vector<std::string> argv{kExe};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    auto result = RunProgram(argv);
    std::string what = c.args.empty() ? "(no arguments)" : c.args[0];
    EXPECT_EQ(result.exit_code, c.exit_code) << what;
    EXPECT_NE(result.out.find(c.out_has), std::string::npos) << what << ": " << result.out;
    EXPECT_NE(result.err.find(c.err_has), std::string::npos) << what << ": " << result.err;
  }
}

// Runs the command with its output on a terminal; returns what it showed.
std::string RunOnTerminal(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  int terminal = -1;
  pid_t child = ::forkpty(&terminal, nullptr, nullptr, nullptr);
  if (child == 0) {
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  std::string shown;
  char buffer[4096];
  for (ssize_t n; (n = ::read(terminal, buffer, sizeof buffer)) > 0;) shown.append(buffer, n);
  ::close(terminal);
  ::waitpid(child, nullptr, 0);
  return shown;
}

TEST(ZelvoConvert, ProgressBarOnATerminalIsClearedBeforeTheResult) {
  TempFolder folder;
  testing::SmallCollection().Write(folder.path());
  std::string album = folder.File("music.alb");
  std::string shown = RunOnTerminal({kExe, album});
  std::size_t bar = shown.find("######################################## 100% ");
  std::size_t cleared = shown.rfind("\r\033[K");
  std::size_t result = shown.find(album + ": klaar");
  ASSERT_NE(bar, std::string::npos) << shown;
  ASSERT_NE(cleared, std::string::npos) << shown;
  ASSERT_NE(result, std::string::npos) << shown;
  EXPECT_LT(bar, cleared);
  EXPECT_LT(cleared, result);

  std::string quiet = RunOnTerminal({kExe, "--quiet", album});
  EXPECT_EQ(quiet.find('%'), std::string::npos) << quiet;
  EXPECT_NE(quiet.find(album + ": klaar"), std::string::npos) << quiet;
}

}  // namespace
}  // namespace zelvo
