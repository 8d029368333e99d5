// The zelvo-convert command on POSIX: special files and links in the way,
// /dev/full, and a progress bar on a pseudo-terminal.
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "testing/collection.h"
#include "testing/process.h"

namespace zelvo {
namespace {

using testing::RunOnTerminal;
using testing::RunProgram;
using testing::TempFolder;

const char* const kExe = ZELVO_CONVERT_EXE;

// The lines after a failure's name the file the run stopped at, its role,
// what to do about it, and what the new files hold.
TEST(ZelvoConvert, AFailureNamesTheFileAndWhy) {
  struct Case {
    const char* name;
    const char* path;  // the PATH given, in the collection's folder
    void (*spoil)(const std::string& folder);
    const char* lines;  // after "zelvo-convert: PATH: "
  } cases[] = {
      {"the base name is cut to eight characters", "collection.alb", [](const std::string&) {},
       "File not found.\n  old index file collecti.ndx\n  no new record was written\n"},
      {"a read-only new album file", "music.alb",
       [](const std::string& f) {
         testing::WriteFileBytes(f + "/music.cd", "old");
         ::chmod((f + "/music.cd").c_str(), 0444);
       },
       "File access denied.\n  new album file music.cd: the conversion must replace this file: "
       "give it write permission\n  no new record was written\n"},
      {"a FIFO for a new song file", "music.alb",
       [](const std::string& f) { ::mkfifo((f + "/music.sg").c_str(), 0644); },
       "File access denied.\n  new song file music.sg: not a plain file (a folder, a device, a "
       "FIFO or a socket): the conversion uses plain files only\n  no new record was written\n"},
      {"a link for a new index", "music.alb",
       [](const std::string& f) {
         if (::symlink("/etc/passwd", (f + "/music.dx").c_str()) != 0)
           throw std::runtime_error("symlink");
       },
       "File access denied.\n  new index file music.dx: a symbolic link: the conversion never "
       "writes through one; remove the link\n  no new record was written\n"},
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

// One collection has one set of new files, whatever case its name is typed
// in: the new names take the old index's case on the disk, an existing new
// file in another case is the one replaced, and two that differ only in case
// are refused by every mode, naming both.
TEST(ZelvoConvert, OneSetOfNewFilesWhateverTheCase) {
  struct Case {
    const char* name;
    std::vector<std::string> present;  // new files there before, each holding "old"
    const char* typed;
    std::set<std::string> after;  // the folder's names after the conversion
    const char* refused;          // "" when it converts, else the line under the message
  } cases[] = {
      {"typed in another case",
       {},
       "MUSIC.ALB",
       {"music.ndx", "music.alb", "music.sng", "music.dx", "music.cd", "music.sg"},
       ""},
      {"new files there in other cases",
       {"MUSIC.dx", "Music.CD"},
       "music.alb",
       {"music.ndx", "music.alb", "music.sng", "MUSIC.dx", "Music.CD", "music.sg"},
       ""},
      {"two new files that differ only in case",
       {"music.dx", "MUSIC.DX"},
       "music.alb",
       {"music.ndx", "music.alb", "music.sng", "music.dx", "MUSIC.DX"},
       "new index file MUSIC.DX: MUSIC.DX and music.dx differ only in case, and each would be "
       "this new file: remove or rename one of them"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    testing::SmallCollection().Write(folder.path());
    for (const std::string& name : c.present) testing::WriteFileBytes(folder.File(name), "old");
    const std::string path = folder.File(c.typed);
    auto check = RunProgram({kExe, "--check", path});
    auto convert = RunProgram({kExe, "--quiet", path});
    auto verify = RunProgram({kExe, "--verify", path});
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
      names.insert(entry.path().filename().string());
    }
    EXPECT_EQ(names, c.after);
    if (*c.refused == '\0') {
      EXPECT_EQ(check.exit_code, 0) << check.out;
      EXPECT_EQ(convert.exit_code, 0) << convert.err;
      EXPECT_EQ(verify.out, path + ": exact: 4 index records, 4 albums and 7 songs.\n");
    } else {
      const std::string refused = c.refused;
      EXPECT_EQ(convert.exit_code, 1);
      std::string said = "zelvo-convert: " + path + ": File access denied.\n  ";
      said += refused;
      said += "\n  no new record was written\n";
      EXPECT_EQ(convert.err, said);
      // The check and the verification name the same files, in their form.
      std::string problem = path + ": ";
      problem += refused.substr(0, refused.find(": "));
      problem += ": File access denied (";
      problem += refused.substr(refused.find(": ") + 2);
      EXPECT_NE(check.out.find(problem), std::string::npos) << check.out;
      EXPECT_NE(verify.out.find(problem), std::string::npos) << verify.out;
      for (const std::string& name : c.present) {
        EXPECT_EQ(testing::ReadFileBytes(folder.File(name)), "old") << name;
      }
    }
  }
}

// Standard output or error appended to one of the six files of the
// collection: every mode refuses the collection before it opens a file, says
// so on the other stream, and changes no file.  The dump refuses to show the
// file its output goes into.
TEST(ZelvoConvert, OutputOntoTheCollectionIsRefused) {
  TempFolder folder;
  testing::SmallCollection().Write(folder.path());
  const std::string album = folder.File("music.alb");
  ASSERT_EQ(RunProgram({kExe, "--quiet", album}).exit_code, 0);  // all six files are there
  const testing::OldFiles old_files = testing::ReadOldFiles(folder.path());
  const testing::NewFiles new_files = testing::ReadNewFiles(folder.path());
  const std::pair<const char*, const char*> files[] = {
      {"music.ndx", "old index file"}, {"music.alb", "old album file"},
      {"music.sng", "old song file"},  {"music.dx", "new index file"},
      {"music.cd", "new album file"},  {"music.sg", "new song file"}};
  for (const auto& [leaf, role] : files) {
    for (const char* stream : {">>", "2>>"}) {
      for (const char* mode : {"--quiet", "--check", "--verify", "--salvage"}) {
        SCOPED_TRACE(std::string(mode) + " " + stream + " " + leaf);
        const std::string script = std::string("exec \"$0\" \"$1\" \"$2\" ") + stream + " \"$3\"";
        auto run = RunProgram({"/bin/sh", "-c", script, kExe, mode, album, folder.File(leaf)});
        EXPECT_EQ(run.exit_code, 1);
        const std::string said = "zelvo-convert: " + album + ": standard " +
                                 (stream[0] == '2' ? "error" : "output") + " is the " + role + " " +
                                 leaf +
                                 ".\n  write the output to another file; no file "
                                 "was opened\n";
        EXPECT_EQ(stream[0] == '2' ? run.out : run.err, said);
        EXPECT_EQ(testing::ReadOldFiles(folder.path()), old_files);
        EXPECT_EQ(testing::ReadNewFiles(folder.path()), new_files);
      }
    }
  }
  // Both streams into the collection: nothing can be said, nothing is done.
  auto both = RunProgram({"/bin/sh", "-c", "exec \"$0\" \"$1\" >>\"$2\" 2>>\"$3\"", kExe, album,
                          folder.File("music.ndx"), folder.File("music.sg")});
  EXPECT_EQ(both.exit_code, 1);
  EXPECT_EQ(testing::ReadOldFiles(folder.path()), old_files);
  EXPECT_EQ(testing::ReadNewFiles(folder.path()), new_files);

  for (const char* stream : {">>", "2>>"}) {
    SCOPED_TRACE(std::string("zelvo-dump ") + stream);
    const std::string songs = folder.File("music.sng");
    const std::string script = std::string("exec \"$0\" \"$1\" ") + stream + " \"$1\"";
    auto run = RunProgram({"/bin/sh", "-c", script, ZELVO_DUMP_EXE, songs});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(stream[0] == '2' ? run.out : run.err, "zelvo-dump: " + songs + ": is standard " +
                                                        (stream[0] == '2' ? "error" : "output") +
                                                        ": write the output to another file\n");
    EXPECT_EQ(testing::ReadOldFiles(folder.path()), old_files);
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
    auto result = RunProgram(
        {"/bin/sh", "-c", std::string("exec \"$0\" ") + mode + " \"$1\" >/dev/full", kExe, album});
    EXPECT_EQ(result.exit_code, 1) << result.err;
    EXPECT_NE(result.err.find("zelvo-convert: standard output: cannot be written"),
              std::string::npos)
        << result.err;
  }
}

TEST(ZelvoConvert, ProgressBarOnATerminalIsClearedBeforeTheResult) {
  TempFolder folder;
  testing::SmallCollection().Write(folder.path());
  std::string album = folder.File("music.alb");
  std::string shown = RunOnTerminal({kExe, album}, 0, "xterm");
  std::size_t bar = shown.find("######################################## 100% ");
  std::size_t cleared = shown.rfind("\r\033[K");
  std::size_t result = shown.find(album + ": klaar");
  ASSERT_NE(bar, std::string::npos) << shown;
  ASSERT_NE(cleared, std::string::npos) << shown;
  ASSERT_NE(result, std::string::npos) << shown;
  EXPECT_LT(bar, cleared);
  EXPECT_LT(cleared, result);

  std::string quiet = RunOnTerminal({kExe, "--quiet", album}, 0, "xterm");
  EXPECT_EQ(quiet.find('%'), std::string::npos) << quiet;
  EXPECT_NE(quiet.find(album + ": klaar"), std::string::npos) << quiet;
}

}  // namespace
}  // namespace zelvo
