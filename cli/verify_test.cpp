// zelvo-convert --verify: the new files against the conversion of the old.
#include "conversion/verify.h"
#include "cli/problem.h"
#include "cli/summaries.h"

#include "cli/run_paths.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>

#include "conversion/collection_files.h"
#include "conversion/conversion.h"
#include "conversion/file_set.h"
#include "conversion/run_failure.h"
#include "storage/os.h"
#include "testing/collection.h"
#include "testing/process.h"

// Each test takes a collection that was really converted in a temporary folder, alters bytes,
// permissions or whole files in it, and compares the lines of the verification with the exact text
// expected. Lines calls VerifyCollection in this process and gathers what reaches the sink;
// RunConvert starts the built command in a child process where a hang, a TMPDIR or peak memory
// matters. A collection has to be converted before it is spoiled, because the conversion supplies
// the exact files that a change is measured against. Contents, taken before and after a run, shows
// that verifying left a folder as it was.
extern char** environ;

namespace zelvo {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;

// Every difference of a verification, as lines for the path "m".
std::vector<std::string> Lines(const std::string& folder, VerifyReport* report = nullptr) {
  std::vector<std::string> lines;
  VerifyReport r = VerifyCollection(folder, "music.alb", [&](const Problem& p) {
    lines.push_back(ProblemLine("m", p));
    // True asks for the next difference, so the verification runs to its end and the count is
    // complete.
    return true;
  });
  // This equality needs a run without salvage: there the records left out also reach the sink, but
  // count in left_out instead of differences.
  EXPECT_EQ(r.differences, static_cast<std::int64_t>(lines.size()));
  if (report != nullptr) *report = r;
  return lines;
}

// Converts SmallCollection in a folder, then spoils the new files.
struct Converted {
  TempFolder folder;
  // The old files must be on disk before the conversion reads them. When the constructor is done,
  // the folder holds both the old and the new files, and the tests may spoil either.
  Converted() {
    testing::SmallCollection().Write(folder.path());
    FileSet files;
    ConversionRun(files, folder.path(), "music.alb", nullptr);
  }
  std::string Read(const char* name) { return testing::ReadFileBytes(folder.File(name)); }
  void Write(const char* name, const std::string& bytes) {
    testing::WriteFileBytes(folder.File(name), bytes);
  }
};

// Every name in a folder with what it is: a file's bytes, a link's target,
// or the kind of a special file; links are not followed.
std::map<std::string, std::string> Contents(const std::string& folder) {
  // The map is ordered by name, so two snapshots compare equal whatever order the directory
  // iterator returns.
  std::map<std::string, std::string> contents;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    std::string name = entry.path().filename().string();
    // symlink_status describes the link itself. Following it would turn a link to /dev/zero into a
    // device and make a dangling link look like nothing at all.
    fs::file_status status = entry.symlink_status();
    if (fs::is_symlink(status)) {
      contents[name] = "link to " + fs::read_symlink(entry.path()).string();
    } else if (fs::is_regular_file(status)) {
      // Only a regular file is opened. Opening a FIFO for reading would block here until a writer
      // came.
      contents[name] = testing::ReadFileBytes(entry.path().string());
    } else {
      // The type number tells a folder from a FIFO, so replacing one by the other shows up; what a
      // subfolder holds is not looked at.
      contents[name] = "special file " + std::to_string(static_cast<int>(status.type()));
    }
  }
  return contents;
}

// zelvo-convert run as a child, with an environment of our choosing, waited
// for at most a while, and measured.
struct ChildRun {
  // It also stays -1 when the child was killed at the deadline or by another signal.
  int exit_code = -1;  // -1 when it did not exit by itself
  bool timed_out = false;
  std::string out, err;
  // Linux gives ru_maxrss in KiB, so no conversion is needed.
  long peak_rss_kib = 0;  // the child's own peak resident memory
};

// Forks, points the child's standard streams at files, and polls until it exits or 30 seconds have
// passed. Files instead of pipes mean that a child with much output never blocks on a parent that
// is not reading. With out_path given, standard output goes there and ChildRun::out stays empty.
ChildRun RunConvert(const std::vector<std::string>& args, const std::string& tmpdir,
                    const std::string& out_path = "") {
  TempFolder scratch;  // under our own TMPDIR, not the child's
  const std::string out_file = out_path.empty() ? scratch.File("out") : out_path;
  const std::string err_file = scratch.File("err");
  std::vector<std::string> arg_strings = {ZELVO_CONVERT_EXE};
  arg_strings.insert(arg_strings.end(), args.begin(), args.end());
  std::vector<std::string> env_strings;
  for (char** e = environ; *e != nullptr; ++e) {
    // The 7 is the length of "TMPDIR=". The inherited entry is dropped before the new one is
    // added, since with two entries of one name it would be unclear which one the child sees.
    if (std::strncmp(*e, "TMPDIR=", 7) != 0) env_strings.emplace_back(*e);
  }
  env_strings.push_back("TMPDIR=" + tmpdir);
  // These hold pointers into arg_strings and env_strings, so neither may change from here until
  // execve. All of it is built before the fork, leaving the child only plain system calls to make.
  std::vector<char*> argv, envp;
  for (std::string& a : arg_strings) argv.push_back(a.data());
  // execve finds the end of both arrays by a null pointer.
  argv.push_back(nullptr);
  for (std::string& e : env_strings) envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    // An empty standard input keeps the child from waiting on the terminal of the test run.
    int in = ::open("/dev/null", O_RDONLY);
    int out = ::open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = ::open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // _exit skips the exit handlers and stream buffers copied from the parent, which would
    // otherwise print the test's pending output twice. 126 means that a stream could not be
    // opened, and 127 below that execve failed; both reach the caller as an exit code.
    if (in < 0 || out < 0 || err < 0) ::_exit(126);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  ChildRun run;
  int status = 0;
  rusage usage{};
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  pid_t done = 0;
  // With WNOHANG, wait4 returns 0 while the child runs, its pid once it has ended, and -1 on an
  // error, which also ends the loop. Unlike waitpid it fills in the resource usage of this one
  // child, so earlier children do not affect the peak.
  while ((done = ::wait4(child, &status, WNOHANG, &usage)) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      run.timed_out = true;
      ::kill(child, SIGKILL);
      // Waiting again without WNOHANG collects the killed child, so no zombie remains and its
      // output files are final before they are read.
      done = ::wait4(child, &status, 0, &usage);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (done == child && WIFEXITED(status) && !run.timed_out) run.exit_code = WEXITSTATUS(status);
  run.peak_rss_kib = usage.ru_maxrss;
  // Output sent to a path of the caller's is not read back, as that path may be a device.
  if (out_path.empty()) run.out = testing::ReadFileBytes(out_file);
  run.err = testing::ReadFileBytes(err_file);
  return run;
}

TEST(Verify, AnExactConversionHasNoDifference) {
  Converted c;
  VerifyReport report;
  EXPECT_EQ(Lines(c.folder.path(), &report), std::vector<std::string>{});
  // The numbers are what converting SmallCollection writes, so a change to that collection changes
  // them here too.
  EXPECT_EQ(VerifySummary("m", report), "m: exact: 4 index records, 4 albums and 7 songs.");
}

// Verify only reads the new files, so a read-only mark on them does not
// keep them from being exact; and they stay as they were.
TEST(Verify, NewFilesMarkedReadOnlyCanStillBeExact) {
  Converted c;
  for (const char* name : {"music.dx", "music.cd", "music.sg"}) {
    ASSERT_EQ(::chmod(c.folder.File(name).c_str(), 0444), 0);
  }
  // The word struct is needed because stat is also the name of a function.
  struct stat before {};
  ASSERT_EQ(::stat(c.folder.File("music.sg").c_str(), &before), 0);
  EXPECT_EQ(Lines(c.folder.path()), std::vector<std::string>{});
  struct stat after {};
  ASSERT_EQ(::stat(c.folder.File("music.sg").c_str(), &after), 0);
  // Nanoseconds are compared as well as seconds, since a rewrite within the same second would
  // leave tv_sec equal.
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(after.st_mode, before.st_mode);
}

TEST(Verify, FindsEachKindOfDifferenceByField) {
  struct Case {
    const char* name;
    std::function<void(Converted&)> spoil;
    // Only the start of the output is given here: a case may cause further lines, which the loop
    // below cuts off.
    std::vector<std::string> first_lines;
  } cases[] = {
      {"a dropped song",
       [](Converted& c) {
         std::string songs = c.Read("music.sg");
         // Cutting after six whole records leaves no partial one, so a single line about the count
         // is expected. Records are numbered from 0, which makes the missing seventh record 6.
         c.Write("music.sg", songs.substr(0, 6 * sizeof(SongRecord12)));
       },
       {"m: new song file music.sg: has 6 records where the conversion writes 7 (records 6 on are "
        "missing)."}},
      {"a changed text",
       [](Converted& c) {
         std::string albums = c.Read("music.cd");
         // Record 1 starts at sizeof(AlbumRecord12), and its first byte is the length of the text.
         // Adding 1 reaches the first letter, turning 'C' into 'K' with the length unchanged.
         albums[sizeof(AlbumRecord12) + 1] = 'K';  // "Copper Skyline"
         c.Write("music.cd", albums);
       },
       {"m: new album record 1: AlbumText1: holds 'Kopper Skyline' where the conversion writes "
        "'Copper Skyline'."}},
      {"a truncated file",
       [](Converted& c) {
         std::string index = c.Read("music.dx");
         // Four records of 110 bytes are 440. Without the last 30, 410 remain: three whole records
         // and 80 bytes of a fourth, hence both a line for the partial record and one for the
         // missing record.
         c.Write("music.dx", index.substr(0, index.size() - 30));
       },
       {"m: new index file music.dx: ends in a partial record of 80 bytes (a record has 110).",
        "m: new index file music.dx: has 3 records where the conversion writes 4 (records 3 on "
        "are missing)."}},
      {"a song run that points elsewhere",
       [](Converted& c) {
         std::string index = c.Read("music.dx");
         // The number is stored as text after a length byte, so the + 1 changes the digit '0' to
         // '1' and leaves the length alone.
         index[offsetof(IndexRecord, FirstSongNo) + 1] = '1';
         c.Write("music.dx", index);
       },
       {"m: new index record 0: FirstSongNo: holds '1' where the conversion writes '0'."}},
      {"stale bytes past a length",
       [](Converted& c) {
         std::string songs = c.Read("music.sg");
         // Byte 40 lies inside the field but beyond the text's length. Quoting both texts would
         // show them equal, so this difference has a message of its own.
         songs[sizeof(SongRecord12) + 40] = 'z';
         c.Write("music.sg", songs);
       },
       {"m: new song record 1: SongText1: the bytes past its length differ from the "
        "conversion's."}},
      {"a missing new file",
       [](Converted& c) { fs::remove(c.folder.File("music.cd")); },
       {"m: new album file music.cd: missing (the conversion writes 4 records)."}},
      {"an extra record and a changed mark",
       [](Converted& c) {
         std::string albums = c.Read("music.cd");
         // Two faults in one file show the order of the lines: record 2's field is reported as the
         // records are compared, and the surplus fifth record only when the sizes are checked at
         // the end.
         albums[2 * sizeof(AlbumRecord12) + offsetof(AlbumRecord12, Mark)] = 9;
         c.Write("music.cd", albums + albums.substr(0, sizeof(AlbumRecord12)));
       },
       {"m: new album record 2: Mark: holds 9 where the conversion writes 255.",
        "m: new album file music.cd: has 5 records where the conversion writes 4 (records 4 on "
        "are extra)."}},
  };
  for (Case& c : cases) {
    Converted converted;
    c.spoil(converted);
    std::vector<std::string> lines = Lines(converted.folder.path());
    // This must come before resize, which would pad a list that is too short with empty strings
    // instead of cutting it.
    ASSERT_GE(lines.size(), c.first_lines.size()) << c.name;
    lines.resize(c.first_lines.size());
    EXPECT_EQ(lines, c.first_lines) << c.name;
  }
}

TEST(Verify, EveryByteOfEveryNewRecordIsCompared) {
  // One byte changed anywhere in a record, its first, its last and those
  // past its fields' lengths included, is a difference of that record.
  Converted converted;
  for (FileRole role : kNewRoles) {
    const RecordLayout& file = LayoutOf(role);
    const std::size_t size = file.size;
    const std::string name = "music" + std::string(file.extension);
    const std::string exact = converted.Read(name.c_str());
    // With at least three records, record 1 has a neighbour on both sides, so a comparison that is
    // off by one record would name the wrong number.
    ASSERT_GE(exact.size(), 3 * size) << name;
    const std::string record = "m: new " + std::string(file.kind) + " record 1: ";
    // The range covers record 1 alone: for the index, with records of 110 bytes, offsets 110 to
    // 219.
    for (std::size_t at = size; at < 2 * size; ++at) {
      std::string spoiled = exact;
      // Flipping a bit changes the byte whatever it holds, while writing a fixed value could
      // happen to match. A length byte of 14 becomes 78, for example, and must still give just one
      // difference.
      spoiled[at] = static_cast<char>(spoiled[at] ^ 0x40);
      converted.Write(name.c_str(), spoiled);
      std::vector<std::string> lines = Lines(converted.folder.path());
      ASSERT_EQ(lines.size(), 1u) << name << " byte " << at;
      // Only the beginning is compared, because the field named after it depends on which byte was
      // changed.
      EXPECT_EQ(lines[0].substr(0, record.size()), record) << name << " byte " << at;
    }
    // The exact bytes go back before the next role; otherwise its runs would find this file's last
    // change as a second difference.
    converted.Write(name.c_str(), exact);
  }
}

TEST(Verify, TheCommandExitsOneUnlessExact) {
  Converted c;
  std::string path = c.folder.File("music.alb");
  auto exact = testing::RunProgram({ZELVO_CONVERT_EXE, "--verify", path});
  EXPECT_EQ(exact.exit_code, 0);
  EXPECT_EQ(exact.out, path + ": exact: 4 index records, 4 albums and 7 songs.\n");
  std::string songs = c.Read("music.sg");
  c.Write("music.sg", songs + songs.substr(0, sizeof(SongRecord12)));
  auto extra = testing::RunProgram({ZELVO_CONVERT_EXE, "--verify", path});
  EXPECT_EQ(extra.exit_code, 1);
  EXPECT_EQ(extra.out, path +
                           ": new song file music.sg: has 8 records where the conversion writes 7 "
                           "(records 7 on are extra).\n" +
                           path + ": 1 difference from the conversion of the old files.\n");
  // Verify reported the eighth record but did not cut the file back to seven, as a conversion
  // would.
  EXPECT_EQ(testing::ReadFileBytes(c.folder.File("music.sg")).size(), 8 * sizeof(SongRecord12));
}

TEST(Verify, ControlBytesInAFieldAreShownAsEscapes) {
  Converted c;
  std::string albums = c.Read("music.cd");
  // "Copper Skyline" becomes ESC [2J, a line feed and an e acute, same length.
  albums.replace(sizeof(AlbumRecord12) + 1, 6, "\x1B[2J\n\xE9");
  c.Write("music.cd", albums);
  const std::string path = c.folder.File("music.alb");
  StringOutput out, err;
  EXPECT_EQ(RunPaths(PathMode::kVerify, {path}, false, out, err), 1);
  // The doubled backslashes stand for single ones in the output: ESC and the line feed appear as
  // visible escapes, so the difference stays on one line. The byte E9 is a printable letter and
  // comes out as its two UTF-8 bytes, C3 A9.
  EXPECT_EQ(out.str(), path +
                           ": new album record 1: AlbumText1: holds '\\x1B[2J\\x0A\xC3\xA9 "
                           "Skyline' where the conversion writes 'Copper Skyline'.\n" +
                           path + ": 1 difference from the conversion of the old files.\n");
}

// Output onto /dev/full, written at once: every write fails as on a full disk.
class FullDevice final : public Output {
 public:
  FullDevice() : fd_(::open("/dev/full", O_WRONLY | O_CLOEXEC)) {}
  ~FullDevice() {
    if (fd_ >= 0) ::close(fd_);
  }
  // A copy would hold the same descriptor, and both destructors would close it.
  FullDevice(const FullDevice&) = delete;
  FullDevice& operator=(const FullDevice&) = delete;
  bool is_open() const { return fd_ >= 0; }

 private:
  // Anything but a complete write counts as a failure; on /dev/full write returns -1, which never
  // equals the size.
  bool Put(std::string_view text) override {
    return ::write(fd_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  }

  int fd_;
};

TEST(Verify, AFailedOutputFailsTheVerification) {
  Converted c;
  FullDevice full;
  ASSERT_TRUE(full.is_open());
  StringOutput err;
  // The collection is exact here, so the status 1 can come only from the output that failed.
  EXPECT_EQ(RunPaths(PathMode::kVerify, {c.folder.File("music.alb")}, false, full, err), 1);
  EXPECT_FALSE(full);

  // A stream that fails on its first line stops the verification there.
  std::string songs = c.Read("music.sg");
  // Each song's first letter is changed, giving a difference in every record. A verification that
  // ignored the sink's answer would therefore call it more than once.
  for (std::size_t r = 0; r < songs.size(); r += sizeof(SongRecord12)) songs[r + 1] ^= 1;
  c.Write("music.sg", songs);
  int lines = 0;
  VerifyReport report = VerifyCollection(c.folder.path(), "music.alb", [&](const Problem&) {
    ++lines;
    return false;
  });
  EXPECT_EQ(lines, 1);
  EXPECT_TRUE(report.stopped);
}

// The old files and the folder as the old collection's fault, the new files
// as theirs; the conversion's message, the file and its role named, and the
// index record and field that it stopped at.
TEST(Verify, AFailingConversionIsReportedWithTheFileItStoppedAt) {
  struct Case {
    const char* name;
    std::function<void(Converted&)> spoil;
    std::string line;
  } cases[] = {
      {"a missing old song file", [](Converted& c) { fs::remove(c.folder.File("music.sng")); },
       "m: old collection: old song file music.sng: File not found (its conversion fails, so no "
       "new files are exact)."},
      {"a number field with control bytes",
       [](Converted& c) {
         std::string index = c.Read("music.ndx");
         // The four bytes are a length of 3 and the text ESC [ 2, which is no number. The message
         // has to quote it with the ESC escaped.
         index.replace(offsetof(IndexRecord, SongCount), 4, "\x03\x1B[2");
         c.Write("music.ndx", index);
       },
       "m: old collection: old index file music.ndx: '\\x1B[2' is not a valid integer value "
       "(index record 0, SongCount; its conversion fails, so no new files are exact)."},
      {"an album number past the album file",
       [](Converted& c) {
         std::string index = c.Read("music.ndx");
         // The literal is in two pieces because a hex escape takes every hex digit that follows:
         // "\x019" would be the single byte 0x19 instead of a length of 1 and the digit 9.
         index.replace(offsetof(IndexRecord, AlbumNo), 2,
                       "\x01"
                       "9");
         c.Write("music.ndx", index);
       },
       "m: old collection: old album file music.alb: Read beyond end of file (index record 0, "
       "AlbumNo: album 9; its conversion fails, so no new files are exact)."},
  };
  for (Case& c : cases) {
    Converted converted;
    c.spoil(converted);
    VerifyReport report;
    // Exactly one line is expected: once the conversion has failed there is nothing to compare
    // with, so no differences in the new files follow.
    EXPECT_EQ(Lines(converted.folder.path(), &report), std::vector<std::string>{c.line}) << c.name;
    EXPECT_EQ(VerifySummary("m", report), "m: 1 difference from the conversion of the old files.");
  }
}

// What stands in place of one of the six files: verify refuses what the
// conversion refuses, with the conversion's message, names the file, never
// waits on a FIFO or reads a device, and changes nothing anywhere.
TEST(Verify, RefusesWhatTheConversionRefuses) {
  const std::string kNotPlain =
      "not a plain file (a folder, a device, a FIFO or a socket): the conversion uses plain "
      "files only";
  const std::string kOld = "its conversion fails, so no new files are exact";
  const std::string kNew = "the conversion fails at it, so no new files are exact";
  struct Case {
    const char* name;
    const char* file;
    // Puts the obstacle in place of file; elsewhere holds a copy of the
    // exact file.
    std::function<int(const std::string& path, const std::string& elsewhere)> make;
    // Holds the line without the path before it and the full stop after it; the loop adds both.
    std::string line;
  } cases[] = {
      {"the old index is a FIFO", "music.ndx",
       [](const std::string& p, const std::string&) { return ::mkfifo(p.c_str(), 0644); },
       "old collection: old index file music.ndx: File access denied (" + kNotPlain + "; " + kOld +
           ")"},
      {"the old album file is a link to /dev/zero", "music.alb",
       [](const std::string& p, const std::string&) { return ::symlink("/dev/zero", p.c_str()); },
       "old collection: old album file music.alb: File access denied (" + kNotPlain + "; " + kOld +
           ")"},
      {"the new song file is a FIFO", "music.sg",
       [](const std::string& p, const std::string&) { return ::mkfifo(p.c_str(), 0644); },
       "new song file music.sg: File access denied (" + kNotPlain + "; " + kNew + ")"},
      {"the new album file is a folder", "music.cd",
       [](const std::string& p, const std::string&) { return ::mkdir(p.c_str(), 0755); },
       "new album file music.cd: File access denied (" + kNotPlain + "; " + kNew + ")"},
      {"the new index is a link to an exact copy elsewhere", "music.dx",
       [](const std::string& p, const std::string& e) { return ::symlink(e.c_str(), p.c_str()); },
       "new index file music.dx: File access denied (a symbolic link: the conversion never "
       "writes through one; remove the link; " +
           kNew + ")"},
      {"the new album file is a dangling link", "music.cd",
       [](const std::string& p, const std::string& e) {
         // The target does not exist, yet the expected text is the same as for a link to an exact
         // copy: being a link is enough to be refused.
         return ::symlink((e + ".gone").c_str(), p.c_str());
       },
       "new album file music.cd: File access denied (a symbolic link: the conversion never "
       "writes through one; remove the link; " +
           kNew + ")"},
      {"the new song file is a hard link of an exact copy elsewhere", "music.sg",
       [](const std::string& p, const std::string& e) { return ::link(e.c_str(), p.c_str()); },
       "new song file music.sg: File access denied (has other hard links, which the conversion "
       "would change too; remove them; " +
           kNew + ")"},
  };
  for (Case& c : cases) {
    Converted converted;
    TempFolder elsewhere, tmpdir;
    const std::string path = converted.folder.File(c.file);
    const std::string copy = elsewhere.File(c.file);
    // The copy must be made before the original is removed. It gives the link cases a target with
    // exact content, so a refusal cannot be due to differing bytes.
    testing::WriteFileBytes(copy, testing::ReadFileBytes(path));
    fs::remove(path);
    ASSERT_EQ(c.make(path, copy), 0) << c.name << ": " << std::strerror(errno);
    // Taken after the obstacle is in place, so the obstacle itself must also survive the run.
    const auto folder_before = Contents(converted.folder.path());
    const auto elsewhere_before = Contents(elsewhere.path());

    const std::string alb = converted.folder.File("music.alb");
    // Run as a child so that opening a FIFO, which could block for good, ends as a timeout and
    // does not hang the whole test program.
    ChildRun run = RunConvert({"--verify", alb}, tmpdir.path());
    EXPECT_FALSE(run.timed_out) << c.name;
    EXPECT_EQ(run.exit_code, 1) << c.name;
    std::string expected = alb + ": " + c.line + ".\n";
    expected += alb + ": 1 difference from the conversion of the old files.\n";
    EXPECT_EQ(run.out, expected) << c.name;
    EXPECT_EQ(run.err, "") << c.name;
    EXPECT_EQ(Contents(converted.folder.path()), folder_before) << c.name;
    EXPECT_EQ(Contents(elsewhere.path()), elsewhere_before) << c.name;
    EXPECT_TRUE(fs::is_empty(tmpdir.path())) << c.name;

    // The conversion itself fails there, with the same message and file.
    FileSet files;
    std::string message;
    std::optional<FailedFile> failed;
    try {
      ConversionRun(files, converted.folder.path(), "music.alb", nullptr);
    } catch (const Exception& e) {
      message = e.Message();
      failed = FailedFileOfError(e, converted.folder.File("music.ndx"));
    }
    // Also fails when the conversion did not throw at all, since failed is set only in the
    // handler.
    ASSERT_TRUE(failed.has_value()) << c.name;
    // Verify's line carries the conversion's own message between the file name and the bracketed
    // explanation, so the search includes the ": " before it and the " (" after it.
    EXPECT_NE(c.line.find(": " + message + " ("), std::string::npos) << c.name;
    EXPECT_EQ(fs::path(failed->name).filename().string(), c.file) << c.name;
    EXPECT_EQ(Contents(elsewhere.path()), elsewhere_before) << c.name;
  }
}

// No temporary folder is used, so none that is missing, a file or full can
// spoil the verdict, and nothing is left in it or beside the collection.
TEST(Verify, NeedsNoTemporaryFolderAndLeavesNothingBehind) {
  Converted c;
  std::string songs = c.Read("music.sg");
  // Byte 0 is the text's length and byte 1 its first letter, so "Lanterns" becomes "Xanterns".
  // With one known difference, each run must give the full comparison and not merely an exit
  // status.
  songs[1] = 'X';
  c.Write("music.sg", songs);
  TempFolder tmp;
  testing::WriteFileBytes(tmp.File("a-file"), "not a folder");
  const auto folder_before = Contents(c.folder.path());
  const std::string alb = c.folder.File("music.alb");
  const std::string expected =
      alb +
      ": new song record 0: SongText1: holds 'Xanterns' where the conversion writes "
      "'Lanterns'.\n" +
      alb + ": 1 difference from the conversion of the old files.\n";
  // The usable folder comes last, and the check of its contents after each run shows that nothing
  // was added to it.
  for (const std::string& tmpdir : {tmp.File("a-file"), tmp.File("missing"), tmp.path()}) {
    ChildRun run = RunConvert({"--verify", alb}, tmpdir);
    EXPECT_EQ(run.exit_code, 1) << tmpdir;
    EXPECT_EQ(run.out, expected) << tmpdir;
    EXPECT_EQ(run.err, "") << tmpdir;
    EXPECT_EQ(Contents(tmp.path()),
              (std::map<std::string, std::string>{{"a-file", "not a folder"}}))
        << tmpdir;
    EXPECT_EQ(Contents(c.folder.path()), folder_before) << tmpdir;
  }
}

// A full temporary folder: a tmpfs of 64 KiB, filled, in a mount namespace
// of its own.
TEST(Verify, AFullTemporaryFolderDoesNotMatter) {
  auto probe = testing::RunProgram({"/usr/bin/unshare", "-m", "/bin/true"});
  if (probe.exit_code != 0) GTEST_SKIP() << "no mount namespace for this user: " << probe.err;
  Converted c;
  TempFolder mount_point;
  const std::string alb = c.folder.File("music.alb");
  // $1 is the mount point, $2 the command and $3 the album file; the "sh" passed after the script
  // becomes $0. dd writes until the tmpfs is full, so its error is expected and hidden, and df
  // then confirms that no space is left. Status 77 means that the mount was refused and skips the
  // test; 78 means that the folder was not full and fails it. Otherwise the status is that of the
  // command.
  const std::string script =
      "mount -t tmpfs -o size=64k tmpfs \"$1\" 2>/dev/null || exit 77\n"
      "dd if=/dev/zero of=\"$1/fill\" bs=4k 2>/dev/null\n"
      "[ \"$(df --output=avail \"$1\" | tail -n 1)\" -eq 0 ] || exit 78\n"
      "TMPDIR=\"$1\" \"$2\" --verify \"$3\"\n";
  // The mount exists only in the namespace of this process and goes away with it, so mount_point
  // is an ordinary empty folder when it is removed.
  auto run = testing::RunProgram({"/usr/bin/unshare", "-m", "/bin/sh", "-c", script, "sh",
                                  mount_point.path(), ZELVO_CONVERT_EXE, alb});
  if (run.exit_code == 77) GTEST_SKIP() << "no tmpfs in a mount namespace for this user";
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, alb + ": exact: 4 index records, 4 albums and 7 songs.\n");
  EXPECT_EQ(run.err, "");
}

// Memory that does not grow with the files: a sparse song file of 200 MB of
// which the index names four songs, the last ones that FirstSongNo can reach
// and one in the hole at the start.
TEST(Verify, NeedsFarLessMemoryThanTheFiles) {
  TempFolder folder, tmpdir;
  constexpr off_t kSongFileBytes = off_t{200} << 20;
  constexpr std::int32_t kFirst = kMaxFirstSongNo - 3;
  testing::OldCollection old;
  old.AddAlbum("Far Out");
  old.AddIndex("0", std::to_string(kFirst), "3", "Far out");
  old.AddIndex("0", "0", "1", "A hole");
  old.AddSong("Third from last");
  old.AddSong("Next to last");
  old.AddSong("Last");
  old.Write(folder.path());
  const std::string sng = folder.File("music.sng");
  {
    // The three song records are read before O_TRUNC empties the file. ftruncate then extends it
    // to its full size without storing data, and pwrite puts the records at the place of song
    // kFirst; the rest reads as zero bytes.
    std::string songs = testing::ReadFileBytes(sng);
    int fd = ::open(sng.c_str(), O_WRONLY | O_TRUNC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, kSongFileBytes), 0);
    const auto at = static_cast<off_t>(kFirst) * static_cast<off_t>(sizeof(SongRecord10));
    ASSERT_EQ(::pwrite(fd, songs.data(), songs.size(), at), static_cast<ssize_t>(songs.size()));
    ::close(fd);
  }
  FileSet files;
  // The conversion runs in this process, so its memory does not count in the child's peak.
  ConversionRun(files, folder.path(), "music.alb", nullptr);

  const std::string alb = folder.File("music.alb");
  ChildRun run = RunConvert({"--verify", alb}, tmpdir.path());
  EXPECT_EQ(run.exit_code, 0);
  // The index runs name 3 and 1 songs, which makes 4. Both index records name album 0, and it is
  // written once for each, which makes 2 albums.
  EXPECT_EQ(run.out, alb + ": exact: 2 index records, 2 albums and 4 songs.\n");
  const long file_kib = static_cast<long>(kSongFileBytes / 1024);
  // The file is 204800 KiB, so the limit is 51200 KiB; reading the song file into memory as a
  // whole would exceed it.
  EXPECT_LT(run.peak_rss_kib, file_kib / 4);
  RecordProperty("peak_rss_kib", std::to_string(run.peak_rss_kib));
  std::printf("--verify of a %ld KiB song file: peak RSS %ld KiB\n", file_kib, run.peak_rss_kib);
  EXPECT_TRUE(fs::is_empty(tmpdir.path()));
}

// A new file that cannot be read is verify's own trouble, not the old
// collection's; the other files are still compared.  The failing read needs
// a layer: a regular file's pread does not fail on demand.
TEST(Verify, ANewFileThatCannotBeReadIsItsOwnTrouble) {
  class FailingNewAlbumReads final : public ForwardingOsLayer {
   public:
    FailingNewAlbumReads() : ForwardingOsLayer(PlatformOsLayer()) {}
    std::int32_t ReadAt(FileHandle file, void* buffer, std::size_t count, std::uint64_t offset,
                        std::size_t* done) override {
      // Only the new album file has records of this size.
      if (count == kAlbumRecord12Size) return io::kDeviceError;
      return next().ReadAt(file, buffer, count, offset, done);
    }
  };
  Converted c;
  std::string index = c.Read("music.dx");
  index[1] = 'X';
  c.Write("music.dx", index);
  FailingNewAlbumReads failing;
  // Installed after the collection was converted and spoiled, so those steps use the platform's
  // layer. It is declared after failing and therefore destroyed first, so the layer outlives its
  // use.
  ScopedOsLayer scoped(failing);
  VerifyReport report;
  // The unreadable file gives one line, not one for each of its records, and the index difference
  // after it shows that the comparison went on.
  EXPECT_EQ(Lines(c.folder.path(), &report),
            (std::vector<std::string>{
                "m: new album file music.cd: cannot be read: I/O error 1117.",
                "m: new index record 0: IndexText1: holds 'Xarbour' where the conversion writes "
                "'Harbour'."}));
  // The count covers what the conversion writes, so it is complete even though a new file could
  // not be read.
  EXPECT_EQ(report.songs, 7);
}

// The same for a new file that may be written but not read: the conversion
// could replace it, verify cannot compare it.  Root reads it anyway, so the
// command runs as an ordinary user.
TEST(Verify, ANewFileWithoutReadPermissionIsItsOwnTrouble) {
  Converted c;
  ASSERT_EQ(::chmod(c.folder.path().c_str(), 0777), 0);
  for (const char* name : {"music.ndx", "music.alb", "music.sng", "music.dx", "music.sg"}) {
    ASSERT_EQ(::chmod(c.folder.File(name).c_str(), 0666), 0);
  }
  // Write permission without read permission, while the other files stay open to all, so that this
  // file alone can cause the expected line.
  ASSERT_EQ(::chmod(c.folder.File("music.cd").c_str(), 0222), 0);
  const std::string alb = c.folder.File("music.alb");
  const testing::OrdinaryUserRun ordinary =
      testing::RunProgramAsOrdinaryUser({ZELVO_CONVERT_EXE, "--verify", alb});
  if (!ordinary.skipped.empty()) GTEST_SKIP() << ordinary.skipped;
  const testing::ProgramResult& run = ordinary.result;
  EXPECT_EQ(run.exit_code, 1) << run.err;
  EXPECT_EQ(run.out, alb + ": new album file music.cd: cannot be read: File access denied.\n" +
                         alb + ": 1 difference from the conversion of the old files.\n");
}

}  // namespace
}  // namespace zelvo
