// The commands on Windows, run as a user runs them: the codes that Windows
// gives for what stands in a collection's way, passed on as they are.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "conversion/conversion.h"

#include "testing/collection.h"
#include "testing/process.h"
#include "testing/process_win32.h"

namespace zelvo {
namespace {

using testing::RunProgram;
using testing::TempFolder;

// Holds a file as a conversion holds its old files (read and write access,
// others may only read) for its own lifetime.  The commands run as other
// processes, which Windows keeps out.
class HeldFile {
 public:
  explicit HeldFile(const std::string& path)
      : handle_(::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)) {}
  ~HeldFile() {
    if (held()) ::CloseHandle(handle_);
  }
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;
  bool held() const { return handle_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE handle_;
};

TEST(CommandsWin32, AMissingAHeldAndAReadOnlyCollection) {
  struct Case {
    const char* name;
    std::function<void(const TempFolder&)> spoil;
    std::string lines;  // after "zelvo-convert: PATH: "
  } cases[] = {
      {"missing", [](const TempFolder& f) { ::DeleteFileA(f.File("music.ndx").c_str()); },
       "File not found.\n  old index file music.ndx\n  no new record was written\n"},
      {"read-only",
       [](const TempFolder& f) {
         ASSERT_TRUE(::SetFileAttributesA(f.File("music.ndx").c_str(), FILE_ATTRIBUTE_READONLY));
       },
       "File access denied.\n  old index file music.ndx: the conversion opens the old files for "
       "writing too, although it never writes them: give this file write permission\n"
       "  no new record was written\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    testing::SmallCollection().Write(folder.path());
    c.spoil(folder);
    const std::string album = folder.File("music.alb");
    auto run = RunProgram({ZELVO_CONVERT_EXE, album});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.err, "zelvo-convert: " + album + ": " + c.lines);
    EXPECT_EQ(run.out, "");
    ::SetFileAttributesA(folder.File("music.ndx").c_str(), FILE_ATTRIBUTE_NORMAL);
  }
  TempFolder folder;
  testing::SmallCollection().Write(folder.path());
  const std::string album = folder.File("music.alb");
  HeldFile held(folder.File("music.sng"));
  ASSERT_TRUE(held.held());
  auto run = RunProgram({ZELVO_CONVERT_EXE, album});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err, "zelvo-convert: " + album +
                         ": I/O error 32.\n  old song file music.sng: another program has this "
                         "file open\n  no new record was written\n");
  auto checked = RunProgram({ZELVO_CONVERT_EXE, "--check", album});
  EXPECT_EQ(checked.exit_code, 1);
  EXPECT_NE(checked.out.find(": old song file music.sng: I/O error 32"), std::string::npos)
      << checked.out;
  // Looking at a file takes nothing from the one who holds it.
  auto dumped = RunProgram({ZELVO_DUMP_EXE, "--records=0", folder.File("music.sng")});
  EXPECT_EQ(dumped.exit_code, 0) << dumped.err;
  EXPECT_FALSE(testing::FileExists(folder.File("music.dx")));
}

// A device's name as the base name opens no device, whatever its case, its
// extension and the spaces Windows drops (COM1 would open a serial line);
// "*" and "?" get a reason of their own.  Refused before any file is opened.
TEST(CommandsWin32, DeviceNamesAndWildcardsAreRefusedUnopened) {
  const std::string kNotPlain =
      ": not a plain file (a folder, a device, a FIFO or a socket): the conversion uses plain "
      "files only\n  no new record was written\n";
  struct Case {
    std::string named;    // the PATH's last part
    std::string message;  // after "zelvo-convert: PATH: "
    std::string dumped;   // after "zelvo-dump: PATH: "
  } cases[] = {
      {"NUL.alb", "File access denied.\n  old index file NUL.ndx" + kNotPlain,
       "is a character device, not a regular file"},
      {"nul.alb", "File access denied.\n  old index file nul.ndx" + kNotPlain,
       "is a character device, not a regular file"},
      {"COM1.alb", "File access denied.\n  old index file COM1.ndx" + kNotPlain,
       "is a character device, not a regular file"},
      {"CON.alb", "File access denied.\n  old index file CON.ndx" + kNotPlain,
       "is a character device, not a regular file"},
      {"Prn.alb", "File access denied.\n  old index file Prn.ndx" + kNotPlain,
       "is a character device, not a regular file"},
      {"lpt1 .alb", "File access denied.\n  old index file lpt1 .ndx" + kNotPlain,
       "is a character device, not a regular file"},
      {"CONOUT$.alb", "File access denied.\n  old index file CONOUT$.ndx" + kNotPlain,
       "is a character device, not a regular file"},
      {"*.alb",
       "I/O error 123.\n  old index file *.ndx: a file name cannot hold * or ?\n  no new record "
       "was written\n",
       "cannot be read: a file name cannot hold * or ?"},
      {"mu?ic.alb",
       "I/O error 123.\n  old index file mu?ic.ndx: a file name cannot hold * or ?\n  no new "
       "record was written\n",
       "cannot be read: a file name cannot hold * or ?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.named);
    TempFolder folder;
    const std::string album = folder.File(c.named);
    auto run = RunProgram({ZELVO_CONVERT_EXE, album});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.err, "zelvo-convert: " + album + ": " + c.message);
    EXPECT_EQ(run.out, "");
    auto checked = RunProgram({ZELVO_CONVERT_EXE, "--check", album});
    EXPECT_EQ(checked.exit_code, 1);
    EXPECT_NE(checked.out.find(album + ": old index file "), std::string::npos) << checked.out;
    auto dumped = RunProgram({ZELVO_DUMP_EXE, album});
    EXPECT_EQ(dumped.exit_code, 1);
    EXPECT_EQ(dumped.err, "zelvo-dump: " + album + ": " + c.dumped + "\n");
    EXPECT_TRUE(std::filesystem::is_empty(folder.path())) << "nothing made";
  }
}

// A program that a test cannot start is named with the system's code and
// text for why, which a refusal that passes gets once more.
TEST(CommandsWin32, AProgramThatCannotStartIsNamedWithTheSystemsError) {
  TempFolder folder;
  const std::string missing = folder.File("missing.exe");
  try {
    RunProgram({missing});
    ADD_FAILURE() << "a missing program started";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()).rfind("cannot start " + missing + ": error 2: ", 0), 0u)
        << e.what();
  }
}

// A name on the command line that is no UTF-16 (a surrogate that is half of
// no pair) is refused with 123 by every command, never taken as the name
// that replacing its stray unit would make: that collection, beside it, is
// left alone.
TEST(CommandsWin32, ANameThatIsNoUnicodeIsRefusedByEveryCommand) {
  TempFolder folder;
  testing::SmallCollection().Write(folder.path(), "x\xEF\xBF\xBDy");  // x U+FFFD y
  const std::string album = folder.File("x\xED\xA0\x80y.alb");        // x U+D800 y
  const std::vector<std::vector<std::string>> commands = {{ZELVO_CONVERT_EXE, album},
                                                          {ZELVO_CONVERT_EXE, "--check", album},
                                                          {ZELVO_CONVERT_EXE, "--verify", album},
                                                          {ZELVO_CONVERT_EXE, "--salvage", album},
                                                          {ZELVO_DUMP_EXE, album}};
  const std::string kHint =
      "the name holds half of a UTF-16 surrogate pair, which is no character: rename the file";
  const std::string shown = folder.File("x\\xED\\xA0\\x80y.alb");  // as the lines show it
  for (const auto& argv : commands) {
    SCOPED_TRACE(argv[1]);
    auto run = RunProgram(argv);
    EXPECT_EQ(run.exit_code, 1);
    const std::string said = run.out + run.err;
    if (argv[0] == ZELVO_DUMP_EXE) {
      EXPECT_EQ(run.err, "zelvo-dump: " + shown + ": cannot be read: " + kHint + "\n");
    } else if (argv[1] == album || argv[1] == "--salvage") {
      EXPECT_EQ(run.err, "zelvo-convert: " + shown +
                             ": I/O error 123.\n  old index file x\\xED\\xA0\\x80y.ndx: " + kHint +
                             "\n  no new record was written\n");
    } else {
      EXPECT_NE(said.find("old index file x\\xED\\xA0\\x80y.ndx: I/O error 123 (" + kHint),
                std::string::npos)
          << said;
    }
    EXPECT_EQ(testing::EntriesIn(folder.path()), 3u);
  }
  // In the folder's name as well.
  TempFolder top;
  const std::string replaced = top.File("d\xEF\xBF\xBD");
  ASSERT_TRUE(std::filesystem::create_directory(testing::FsPath(replaced)));
  testing::SmallCollection().Write(replaced);
  for (const char* mode : {"--quiet", "--check"}) {
    auto run = RunProgram({ZELVO_CONVERT_EXE, mode, top.File("d\xED\xA0\x80/music.alb")});
    EXPECT_EQ(run.exit_code, 1) << mode;
    EXPECT_NE((run.out + run.err).find("I/O error 123"), std::string::npos) << run.out << run.err;
  }
  EXPECT_FALSE(testing::FileExists(replaced + "/music.dx"));
}

// Two of a collection's files that are one file under two names (a hard
// link) are told as that, as on other systems: the second open meets the
// run's own handle of the first, which Windows reports as a clash of
// sharing modes before anything can be asked of the file.
TEST(CommandsWin32, AHardLinkBetweenTwoFilesIsTheSameFileNotAFileHeldElsewhere) {
  struct Case {
    const char* first_file;   // renamed to second_file, then linked to it
    const char* second_file;  // refused: first_file names it too
    const char* first_role;
    const char* second_role;
  } cases[] = {
      {"music.alb", "music.cd", "old album file", "new album file"},
      {"music.sng", "music.sg", "old song file", "new song file"},
      {"music.ndx", "music.dx", "old index file", "new index file"},
      {"music.alb", "music.sng", "old album file", "old song file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.first_file) + " hard-linked to " + c.second_file);
    TempFolder folder;
    testing::SmallCollection().Write(folder.path());
    const std::string first = folder.File(c.first_file), second = folder.File(c.second_file);
    ::DeleteFileA(second.c_str());
    ASSERT_TRUE(::MoveFileA(first.c_str(), second.c_str()));
    ASSERT_TRUE(::CreateHardLinkA(first.c_str(), second.c_str(), nullptr));
    const std::string shared = testing::ReadFileBytes(second);
    const std::string detail = testing::SameFileLine(c.second_role, c.second_file, c.first_role);
    const std::string album = folder.File("music.alb");
    auto run = RunProgram({ZELVO_CONVERT_EXE, album});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.err, "zelvo-convert: " + album + ": File access denied.\n  " + detail +
                           "\n  no new record was written\n");
    for (const char* mode : {"--check", "--verify"}) {
      auto looked = RunProgram({ZELVO_CONVERT_EXE, mode, album});
      EXPECT_EQ(looked.exit_code, 1) << mode;
      EXPECT_NE(looked.out.find(std::string(c.second_role) + " " + c.second_file +
                                ": File access denied (the same file as the " + c.first_role),
                std::string::npos)
          << mode << ": " << looked.out;
    }
    EXPECT_EQ(testing::ReadFileBytes(second), shared);
    for (const char* leaf : {"music.dx", "music.cd", "music.sg"}) {
      if (leaf != std::string(c.second_file)) {
        EXPECT_FALSE(testing::FileExists(folder.File(leaf))) << leaf;
      }
    }
  }
}

// Runs command line in cwd with the standard handle missing (null) that
// missing names (0 input, 1 output, 2 error), the others on files or NUL;
// returns the exit code and what reached the handles that were given.
std::pair<int, std::string> RunWithHandleMissing(const std::vector<std::string>& argv, int missing,
                                                 const std::string& cwd) {
  TempFolder scratch;
  std::string command;
  std::wstring wide_command;
  for (const std::string& arg : argv) {
    const std::string piece =
        (command.empty() ? "" : " ") + (command.empty() ? testing::BuiltProgram(arg) : arg);
    command += piece;
    wide_command += testing::WideText(piece);
  }
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  const std::string seen = scratch.File("seen");
  HANDLE in = ::CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                            OPEN_EXISTING, 0, nullptr);
  HANDLE out = ::CreateFileA(seen.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                             0, nullptr);
  HANDLE given[3] = {in, out, out};
  given[missing] = nullptr;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = given[0];
  startup.hStdOutput = given[1];
  startup.hStdError = given[2];
  PROCESS_INFORMATION process{};
  std::string why;
  const bool started = testing::StartProcess(command, wide_command, testing::WideText(cwd), true,
                                             startup, &process, &why);
  for (HANDLE handle : {in, out}) ::CloseHandle(handle);
  if (!started) return {-1, why};
  ::WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  ::GetExitCodeProcess(process.hProcess, &code);
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  return {static_cast<int>(code), testing::ReadFileBytes(seen)};
}

std::map<std::string, std::string> Contents(const TempFolder& folder) {
  std::map<std::string, std::string> contents;
  for (const char* name :
       {"music.ndx", "music.alb", "music.sng", "music.dx", "music.cd", "music.sg"}) {
    contents[name] = testing::ReadFileBytes(folder.File(name));
  }
  return contents;
}

// A command started without one of its standard handles (a scheduler, a
// front end, DETACHED_PROCESS) does what it does with all three, with the
// same exit status: no collection file ever takes the missing one's place.
TEST(CommandsWin32, AMissingStandardHandleNeverReachesACollectionFile) {
  const std::vector<std::vector<std::string>> commands = {
      {ZELVO_CONVERT_EXE, "music.alb"},
      {ZELVO_CONVERT_EXE, "--check", "music.alb"},
      {ZELVO_CONVERT_EXE, "--verify", "music.alb"},
      {ZELVO_DUMP_EXE, "music.alb"}};
  for (const auto& argv : commands) {
    for (int missing : {0, 1, 2}) {
      SCOPED_TRACE(argv[1] + ", handle " + std::to_string(missing) + " missing");
      TempFolder folder, reference;
      for (const TempFolder* f : {&folder, &reference}) {
        testing::SmallCollection().Write(f->path());
        if (argv[1] == "--verify") {
          FileSet files;
          ConversionRun(files, f->path(), "music.alb", nullptr);
        }
      }
      auto baseline = RunProgram(argv, reference.path());
      auto run = RunWithHandleMissing(argv, missing, folder.path());
      // A missing stream is the null device: its output is written, to
      // nobody, and the command ends as with all three.
      EXPECT_EQ(run.first, baseline.exit_code) << run.second;
      EXPECT_EQ(Contents(folder), Contents(reference));
      if (missing == 2) {
        EXPECT_EQ(run.second, baseline.out);
      }
    }
  }
}

// --check finds out, creating nothing, that the folder lets no new file be
// made by this user, as the conversion then finds (a folder owned by another
// user, as Program Files is; the test script makes one: owned by root, mode
// 755, where the tests run as nobody).
TEST(CommandsWin32, TheCheckFindsAFolderThatForbidsNewFiles) {
  const char* locked = std::getenv("ZELVO_LOCKED_FOLDER");
  if (locked == nullptr) {
    GTEST_SKIP() << "no folder closed to this user here: scripts/test-windows.sh, run by root, "
                    "makes one";
  }
  const std::string album = std::string(locked) + "\\music.alb";
  ASSERT_TRUE(testing::FileExists(album)) << album;
  auto checked = RunProgram({ZELVO_CONVERT_EXE, "--check", album});
  EXPECT_EQ(checked.exit_code, 1) << checked.out;
  EXPECT_NE(checked.out.find(album + ": new index file music.dx: File access denied"),
            std::string::npos)
      << checked.out;
  auto run = RunProgram({ZELVO_CONVERT_EXE, album});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.err.find("File access denied.\n  new index file music.dx"), std::string::npos)
      << run.err;
  EXPECT_FALSE(testing::FileExists(std::string(locked) + "\\music.dx"));
}

}  // namespace
}  // namespace zelvo
