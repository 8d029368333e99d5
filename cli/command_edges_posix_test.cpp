// Both commands at the edges of their process on POSIX: started with a
// standard stream closed, writing into a pipe that nobody reads, with too
// little memory, and drawing on terminals of every width.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "conversion/conversion.h"
#include "testing/collection.h"
#include "testing/process.h"

namespace zelvo {
namespace {

using testing::ProgramResult;
using testing::RunOnTerminal;
using testing::TempFolder;

const char* const kConvert = ZELVO_CONVERT_EXE;
const char* const kDump = ZELVO_DUMP_EXE;

struct ChildSetUp {
  int closed = -1;           // the standard descriptor closed before exec; -1 none
  rlim_t memory = 0;         // RLIMIT_AS for the child; 0 for none
  bool reader_gone = false;  // stdout a pipe whose reading end is closed
  std::string cwd;
};

// Runs argv with stdin from /dev/null and stdout and stderr in files, as
// set_up says; what a closed or unread stream got stays "".
ProgramResult RunChild(const std::vector<std::string>& argv, const ChildSetUp& set_up) {
  TempFolder scratch;
  const std::string out_path = scratch.File("out"), err_path = scratch.File("err");
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  int pipe_ends[2] = {-1, -1};
  if (set_up.reader_gone) {
    if (::pipe(pipe_ends) != 0) throw std::runtime_error("pipe");
    ::close(pipe_ends[0]);  // nobody will ever read
  }
  pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("fork");
  if (child == 0) {
    int in = ::open("/dev/null", O_RDONLY);
    int out = set_up.reader_gone ? pipe_ends[1]
                                 : ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0) ::_exit(126);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    for (int fd : {in, out, err}) {
      if (fd > 2) ::close(fd);
    }
    if (!set_up.cwd.empty() && ::chdir(set_up.cwd.c_str()) != 0) ::_exit(126);
    if (set_up.memory != 0) {
      rlimit limit{set_up.memory, set_up.memory};
      ::setrlimit(RLIMIT_AS, &limit);
    }
    ::signal(SIGPIPE, SIG_DFL);  // as a shell starts a program
    if (set_up.closed >= 0) ::close(set_up.closed);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  if (set_up.reader_gone) ::close(pipe_ends[1]);
  int status = 0;
  ::waitpid(child, &status, 0);
  ProgramResult result;
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  if (WIFSIGNALED(status)) result.err = "killed by signal " + std::to_string(WTERMSIG(status));
  result.out = testing::ReadFileBytes(out_path);
  result.err += testing::ReadFileBytes(err_path);
  return result;
}

// Every file of a folder and its bytes.
std::map<std::string, std::string> Contents(const std::string& folder) {
  std::map<std::string, std::string> contents;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    contents[entry.path().filename().string()] = testing::ReadFileBytes(entry.path().string());
  }
  return contents;
}

// A collection of many albums whose songs all point past the song file, so
// that --check finds a problem in every index record and prints far more
// than a stream buffers while the old files are open.
testing::OldCollection ManyProblems() {
  testing::OldCollection old;
  old.AddAlbum("Album");
  for (int i = 0; i < 600; ++i) old.AddIndex("0", "5000", "1");
  return old;
}

// A command started with stdin, stdout or stderr closed does what it does
// with all three open; whichever file it opens first never becomes that
// stream, so no old file changes and the new ones are what the run makes.
TEST(CommandEdges, AClosedStandardStreamNeverReachesACollectionFile) {
  struct Case {
    const char* name;
    testing::OldCollection (*old)();
    bool converted_first;           // the new files exist before the run
    std::vector<std::string> args;  // before the album file
  } cases[] = {
      {"convert", testing::SmallCollection, false, {kConvert}},
      {"convert that fails", ManyProblems, false, {kConvert}},
      {"check", ManyProblems, false, {kConvert, "--check"}},
      {"verify", testing::SmallCollection, true, {kConvert, "--verify"}},
      {"verify with differences", testing::SmallCollection, true, {kConvert, "--verify"}},
      {"dump", ManyProblems, false, {kDump, "--format=csv"}},
  };
  for (const Case& c : cases) {
    for (int closed : {0, 1, 2}) {
      SCOPED_TRACE(std::string(c.name) + ", descriptor " + std::to_string(closed) + " closed");
      TempFolder folder, reference;
      for (const TempFolder* f : {&folder, &reference}) {
        c.old().Write(f->path());
        if (c.converted_first) {
          FileSet files;
          ConversionRun(files, f->path(), "music.alb", nullptr);
        }
        if (std::string(c.name) == "verify with differences") {
          // Every song record differs in its title: hundreds of lines.
          std::string songs = testing::ReadFileBytes(f->File("music.sg"));
          for (std::size_t at = 1; at < songs.size(); at += sizeof(SongRecord12)) songs[at] ^= 1;
          testing::WriteFileBytes(f->File("music.sg"), songs);
        }
      }
      std::vector<std::string> argv = c.args;
      argv.emplace_back("music.alb");
      const ProgramResult baseline = RunChild(argv, {.cwd = reference.path()});
      const std::map<std::string, std::string> expected = Contents(reference.path());
      const ProgramResult run = RunChild(argv, {.closed = closed, .cwd = folder.path()});
      EXPECT_EQ(run.exit_code, baseline.exit_code) << run.err;
      EXPECT_EQ(Contents(folder.path()), expected);
      if (closed != 1) {
        EXPECT_EQ(run.out, baseline.out);
      }
      if (closed != 2) {
        EXPECT_EQ(run.err, baseline.err);
      }
    }
  }
}

// A reader that goes away kills no command: every PATH is still converted
// (checked, verified), the failed output is said once, and the status is 1.
TEST(CommandEdges, APipeClosedEarlyStopsNoWork) {
  struct Case {
    const char* mode;  // nullptr for a conversion
    bool converted_first;
  } cases[] = {{nullptr, false}, {"--check", false}, {"--verify", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode == nullptr ? "convert" : c.mode);
    std::vector<TempFolder> folders(3);
    std::vector<std::string> argv{kConvert};
    if (c.mode != nullptr) argv.emplace_back(c.mode);
    for (const TempFolder& f : folders) {
      testing::SmallCollection().Write(f.path());
      if (c.converted_first) {
        FileSet files;
        ConversionRun(files, f.path(), "music.alb", nullptr);
      }
      argv.push_back(f.File("music.alb"));
    }
    TempFolder reference;
    testing::SmallCollection().Write(reference.path());
    FileSet files;
    ConversionRun(files, reference.path(), "music.alb", nullptr);

    const ProgramResult run = RunChild(argv, {.reader_gone = true, .cwd = ""});
    EXPECT_EQ(run.exit_code, 1) << run.err;
    EXPECT_EQ(run.err, "zelvo-convert: standard output: cannot be written\n");
    if (c.mode == nullptr) {
      for (const TempFolder& f : folders) {
        EXPECT_EQ(testing::ReadNewFiles(f.path()), testing::ReadNewFiles(reference.path()))
            << f.path();
      }
    }
  }
  // The dump changes nothing: it ends at the first failed write as cat
  // does, by SIGPIPE and without a word of its own.
  TempFolder folder;
  ManyProblems().Write(folder.path());
  const ProgramResult dumped =
      RunChild({kDump, folder.File("music.ndx")}, {.reader_gone = true, .cwd = ""});
  EXPECT_EQ(dumped.exit_code, -1);
  EXPECT_EQ(dumped.err, "killed by signal 13");
}

// Memory that runs out while the arguments are parsed (a real address-space
// limit, set in the child before exec, over many long arguments) ends the
// command with its message and 1, never with an abort.  A limit too small
// for the loader fails before the program runs at all (127).
// Below the least memory that the program's own start-up needs, down to
// where the system's loader itself gives up: every limit ends in the
// loader's own failure, in "PROGRAM: Out of memory." and 1, or in the run
// itself, never in an abort or a crash once the program's code has begun.
TEST(CommandEdges, MemoryShortBeforeMainIsAMessage) {
#ifdef ZELVO_SANITIZED
  GTEST_SKIP() << "the sanitizers reserve far more address space than any limit here";
#else
  TempFolder folder;
  for (const char* program : {kConvert, kDump}) {
    SCOPED_TRACE(program);
    const std::string name = std::filesystem::path(program).filename().string();
    const std::vector<std::string> argv = {program, program == kConvert ? "x.alb" : "x.ndx"};
    bool ours_seen = false;
    int out_of_memory = 0;
    for (rlim_t kib = 1024; kib <= 8192; kib += 16) {
      const ProgramResult run = RunChild(argv, {.memory = kib << 10, .cwd = folder.path()});
      SCOPED_TRACE(std::to_string(kib) + " KiB: " + run.err.substr(0, 200));
      // The loader says so and ends with 127, or crashes before it could.
      const bool loader = run.exit_code == 127 || (!ours_seen && run.err == "killed by signal 11");
      if (loader) {
        EXPECT_FALSE(ours_seen) << "the loader failed above a limit that the program ran at";
        continue;
      }
      ours_seen = true;
      EXPECT_EQ(run.exit_code, 1);
      EXPECT_EQ(run.err.find("terminate"), std::string::npos);
      if (run.err == name + ": Out of memory.\n") ++out_of_memory;
    }
    EXPECT_TRUE(ours_seen) << "no limit let the program start";
    EXPECT_GT(out_of_memory, 0) << "no limit ran short inside the program's start-up";
  }
#endif
}

TEST(CommandEdges, OutOfMemoryAtStartIsAMessage) {
#ifdef ZELVO_SANITIZED
  GTEST_SKIP() << "the sanitizers reserve far more address space than any limit here";
#else
  TempFolder folder;
  testing::SmallCollection().Write(folder.path());
  struct Case {
    const char* program;
    std::vector<std::string> args;
  } cases[] = {{kConvert, {"--check"}}, {kDump, {"--format=json"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    std::vector<std::string> argv{c.program};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    // About 1 MB of arguments, which the command copies before and while it
    // parses them; the limits step finely enough to land between.
    const std::string long_name = std::string(160, 'x') + ".alb";
    for (int i = 0; i < 6000; ++i) argv.push_back(long_name);
    const std::string name = std::filesystem::path(c.program).filename().string();
    int out_of_memory = 0, ran = 0;
    for (rlim_t kib = 4096; kib <= 16384; kib += 512) {
      const ProgramResult run = RunChild(argv, {.memory = kib << 10, .cwd = folder.path()});
      SCOPED_TRACE(std::to_string(kib) + " KiB: " + run.err.substr(0, 200));
      ASSERT_NE(run.exit_code, -1);
      EXPECT_EQ(run.err.find("terminate"), std::string::npos);
      if (run.err == name + ": Out of memory.\n") {
        EXPECT_EQ(run.exit_code, 1);
        ++out_of_memory;
      } else if (run.exit_code != 127) {
        EXPECT_EQ(run.exit_code, 1);  // every path is missing
        const std::string said = run.out + run.err;
        EXPECT_TRUE(said.find("File not found") != std::string::npos ||
                    said.find("no such file") != std::string::npos);
        ++ran;
      }
    }
    EXPECT_GT(out_of_memory, 0) << "no limit made the parser run out of memory";
    EXPECT_GT(ran, 0) << "no limit let the program run";
  }
#endif
}

// Each drawing of the bar: what follows each carriage return up to the next
// one or the end of the line.
std::vector<std::string> Drawings(const std::string& shown) {
  std::vector<std::string> drawings;
  for (std::size_t at = shown.find('\r'); at != std::string::npos; at = shown.find('\r', at + 1)) {
    const std::size_t end = shown.find_first_of("\r\n", at + 1);
    drawings.push_back(shown.substr(at + 1, end == std::string::npos ? end : end - at - 1));
  }
  return drawings;
}

// The bar fits any terminal with a long path, shows each percentage once,
// and uses no escape sequence where the terminal takes none.
TEST(CommandEdges, TheProgressBarFitsItsTerminal) {
  TempFolder folder;
  const std::string long_folder = folder.File(std::string(150, 'f'));
  std::filesystem::create_directory(long_folder);
  testing::OldCollection old;
  old.AddAlbum("Album");
  for (int i = 0; i < 300; ++i) old.AddIndex("0", "0", "0");
  old.Write(long_folder);
  const std::string album = long_folder + "/music.alb";
  struct Case {
    const char* term;
    unsigned short columns;
    bool escapes;
  } cases[] = {{"xterm", 80, true},
               {"xterm", 30, true},
               {"vt100", 12, true},
               {"dumb", 200, false},
               {nullptr, 80, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.columns) + " columns, TERM " + (c.term ? c.term : "unset"));
    const std::string shown = RunOnTerminal({kConvert, album}, c.columns, c.term);
    ASSERT_NE(shown.find("music.alb: klaar"), std::string::npos) << shown;
    EXPECT_EQ(shown.find('\033') != std::string::npos, c.escapes) << shown;
    std::vector<std::string> percents;
    for (const std::string& drawing : Drawings(shown)) {
      if (drawing.find('%') == std::string::npos) continue;
      EXPECT_LT(drawing.size(), c.columns) << drawing;  // ASCII: a byte a column
      std::string percent = drawing.substr(0, drawing.find('%'));
      percent = percent.substr(percent.rfind(' ') + 1);
      if (!percents.empty()) {
        EXPECT_NE(percent, percents.back()) << "drawn twice: " << drawing;
      }
      percents.push_back(percent);
    }
    ASSERT_FALSE(percents.empty()) << shown;
    EXPECT_EQ(percents.front(), "0");
    EXPECT_EQ(percents.back(), "100");
  }
}

}  // namespace
}  // namespace zelvo
