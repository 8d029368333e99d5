// The zelvo-convert command, run as a user runs it.
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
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
  EXPECT_EQ(result.err,
            "zelvo-convert: " + missing + ": File not found.\n  old index file music.ndx\n");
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
  EXPECT_EQ(result.err, "zelvo-convert: " + folder.File("music.alb") +
                            ": Read beyond end of file.\n  old album file music.alb\n");

  // A quoted field is shown whole, NUL bytes and all, each control byte as
  // \xHH so that nothing reaches the terminal raw; the rest is decoded from
  // Windows-1252.
  testing::SetText(old.index[1].AlbumNo, std::string("\0" "\x1b[J", 4));
  old.Write(folder.path());
  result = RunProgram({kExe, folder.File("music.alb")});
  EXPECT_EQ(result.err, "zelvo-convert: " + folder.File("music.alb") +
                            ": '\\x00\\x1B[J' is not a valid integer value.\n"
                            "  old index file music.ndx: zelvo-convert --check names the index "
                            "record and its field\n");
  testing::SetText(old.index[1].AlbumNo, "\xe9\n");
  old.Write(folder.path());
  result = RunProgram({kExe, folder.File("music.alb")});
  EXPECT_EQ(result.err.substr(0, result.err.find('\n') + 1),
            "zelvo-convert: " + folder.File("music.alb") +
                ": '\xc3\xa9\\x0A' is not a valid integer value.\n");
}

// The second line of a failure names the file the run stopped at, its role,
// and what to do about it.
TEST(ZelvoConvert, AFailureNamesTheFileAndWhy) {
  struct Case {
    const char* name;
    const char* path;  // the PATH given, in the collection's folder
    void (*spoil)(const std::string& folder);
    const char* lines;  // after "zelvo-convert: PATH: "
  } cases[] = {
      {"the base name is cut to eight characters", "collection.alb",
       [](const std::string&) {},
       "File not found.\n  old index file collecti.ndx\n"},
      {"a read-only new album file", "music.alb",
       [](const std::string& f) {
         testing::WriteFileBytes(f + "/music.cd", "old");
         ::chmod((f + "/music.cd").c_str(), 0444);
       },
       "File access denied.\n  new album file music.cd: the conversion must replace this file: "
       "give it write permission\n"},
      {"a FIFO for a new song file", "music.alb",
       [](const std::string& f) { ::mkfifo((f + "/music.sg").c_str(), 0644); },
       "File access denied.\n  new song file music.sg: not a plain file (a folder, a device, a "
       "FIFO or a socket): the conversion uses plain files only\n"},
      {"a link for a new index", "music.alb",
       [](const std::string& f) {
         if (::symlink("/etc/passwd", (f + "/music.dx").c_str()) != 0) throw std::runtime_error("symlink");
       },
       "File access denied.\n  new index file music.dx: a symbolic link: the conversion never "
       "writes through one; remove the link\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    testing::SmallCollection().Write(folder.path());
    c.spoil(folder.path());
    std::string path = folder.File(c.path);
    auto result = RunProgram({kExe, path});
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.err, "zelvo-convert: " + path + ": " + c.lines);
  }
}

// Output that does not reach standard output fails the command, in each of
// its modes.
TEST(ZelvoConvert, OutputThatCannotBeWrittenIsAnError) {
  TempFolder folder;
  testing::SmallCollection().Write(folder.path());
  std::string album = folder.File("music.alb");
  for (const char* mode : {"--quiet", "--check", "--verify"}) {
    SCOPED_TRACE(mode);
    auto result = RunProgram({"/bin/sh", "-c", std::string("exec \"$0\" ") + mode +
                                                   " \"$1\" >/dev/full", kExe, album});
    EXPECT_EQ(result.exit_code, 1) << result.err;
    EXPECT_NE(result.err.find("zelvo-convert: standard output: cannot be written"),
              std::string::npos)
        << result.err;
  }
}

TEST(ZelvoConvert, UsageAndItsErrors) {
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    std::string out_has, err_has;
  } cases[] = {
      {{}, 2, "", "Usage: zelvo-convert"},
      {{"--bogus", "x.alb"}, 2, "", "Usage: zelvo-convert"},
      {{"-music.alb"}, 2, "",
       "zelvo-convert: PATH may not start with \"-\": write ./-music.alb or -- -music.alb"},
      {{"--quiet", "-x\x1b.alb"}, 2, "", "write ./-x\\x1B.alb or -- -x\\x1B.alb"},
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
