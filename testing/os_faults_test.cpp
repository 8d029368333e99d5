// Faults that the operating system produces for real: a full disk, too many
// open files, a lock of another process, a read-only mark, a folder in a
// file's place, a folder that goes, a read-only mount, a process killed in
// the middle of a run, and failing system calls of the shipped command.
// Each test skips, saying why, where this machine cannot produce its fault.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "conversion/conversion.h"
#include "testing/collection.h"
#include "testing/errno_text.h"
#include "testing/fault_checks.h"
#include "testing/fault_layer.h"
#include "testing/obstacles.h"
#include "testing/process.h"

namespace zelvo::testing {
namespace {

// The line after a failure's file of a run that stopped before it wrote.
const std::string kNothingWritten = "  no new record was written\n";

constexpr char kSkipPrefix[] = "SKIP: ";

struct ChildOutcome {
  bool exited = false;
  int exit_code = -1;
  int signal = 0;
  std::string report;  // what the body returned
};

// Runs body in a forked child and brings back the text it returns.  The
// child never returns into the test; an exception in it becomes its report.
ChildOutcome InChild(const std::function<std::string()>& body) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) throw std::runtime_error("pipe failed");
  pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    ::close(pipe_fds[0]);
    // Far from the descriptors that the conversion will get.
    int report_fd = ::fcntl(pipe_fds[1], F_DUPFD_CLOEXEC, 200);
    ::close(pipe_fds[1]);
    std::string report;
    try {
      report = body();
    } catch (const std::exception& e) {
      report = std::string("exception in the child: ") + e.what();
    }
    std::size_t at = 0;
    while (at < report.size()) {
      ssize_t n = ::write(report_fd, report.data() + at, report.size() - at);
      if (n <= 0) break;
      at += static_cast<std::size_t>(n);
    }
    ::_exit(0);
  }
  ::close(pipe_fds[1]);
  ChildOutcome outcome;
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0) {
    outcome.report.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(pipe_fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  outcome.exited = WIFEXITED(status);
  outcome.exit_code = outcome.exited ? WEXITSTATUS(status) : -1;
  outcome.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  return outcome;
}

bool IsSkip(const std::string& report) { return report.rfind(kSkipPrefix, 0) == 0; }

bool WriteWhole(const std::string& path, const std::string& text) {
  int fd = ::open(path.c_str(), O_WRONLY);
  if (fd < 0) return false;
  bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  return ok;
}

// Gives the calling child a mount namespace of its own (in a user namespace
// of its own where plain privileges do not allow it), with every mount
// private, so that what it mounts goes with it.  "" or why it cannot.
std::string EnterOwnMountNamespace() {
  if (::unshare(CLONE_NEWNS) != 0) {
    uid_t uid = ::getuid();
    gid_t gid = ::getgid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
      return Errno("neither a mount namespace nor a user namespace may be made here (unshare)");
    }
    if (!WriteWhole("/proc/self/setgroups", "deny") ||
        !WriteWhole("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
        !WriteWhole("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
      return Errno("cannot map the user into its new user namespace");
    }
  }
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    return Errno("cannot make the mounts private");
  }
  return "";
}

// The mount flags that a remount of folder's mount must keep.
unsigned long KeptMountFlags(const std::string& folder) {
  struct statvfs info;
  if (::statvfs(folder.c_str(), &info) != 0) return 0;
  unsigned long flags = 0;
  if (info.f_flag & ST_NOSUID) flags |= MS_NOSUID;
  if (info.f_flag & ST_NODEV) flags |= MS_NODEV;
  if (info.f_flag & ST_NOEXEC) flags |= MS_NOEXEC;
  if (info.f_flag & ST_NOATIME) flags |= MS_NOATIME;
  if (info.f_flag & ST_NODIRATIME) flags |= MS_NODIRATIME;
  if (info.f_flag & ST_RELATIME) flags |= MS_RELATIME;
  return flags;
}

// A folder with the small collection and a stale new index, ready for a run.
struct Prepared {
  TempFolder folder;
  OldCollection collection = SmallCollection();
  OldFiles old_files;
  NewFiles good = GoodRunFiles(collection);

  Prepared() {
    collection.Write(folder.path());
    Reset();
    old_files = ReadOldFiles(folder.path());
  }

  // Back to the state of a fresh fixture: a stale new index, no new album or
  // song file.
  void Reset() const {
    WriteFileBytes(folder.File("music.dx"), kStaleIndex);
    std::remove(folder.File("music.cd").c_str());
    std::remove(folder.File("music.sg").c_str());
  }

  // Nothing new was created or emptied.
  void ExpectNoNewFile() const {
    EXPECT_EQ(FileIfAny(folder.File("music.dx")), std::string(kStaleIndex));
    EXPECT_FALSE(FileExists(folder.File("music.cd")));
    EXPECT_FALSE(FileExists(folder.File("music.sg")));
  }

  // The next run converts at once and gives the good files.
  void ExpectNextRunConverts() const {
    EXPECT_EQ(ConvertFolder(folder.path()), "");
    EXPECT_EQ(ReadNewFiles(folder.path()), good);
    EXPECT_EQ(ReadOldFiles(folder.path()), old_files);
  }
};

// ---------------------------------------------------------------------------
// A full disk.

TEST(OsFaultsTest, FullTmpfsStopsTheRunAndKeepsWholeRecords) {
  TempFolder scratch;
  std::string disk = scratch.File("disk"), out = scratch.File("out");
  std::filesystem::create_directory(disk);
  std::filesystem::create_directory(out);
  OldCollection collection = LargerCollection(30, 5);
  NewFiles good = GoodRunFiles(collection);
  TempFolder reference;
  collection.Write(reference.path());
  OldFiles old_files = ReadOldFiles(reference.path());

  // Room for the old files and four pages more; the new files need eleven.
  auto pages = [](std::size_t bytes) { return (bytes + 4095) / 4096; };
  std::size_t size = 4096 * (pages(old_files.index.size()) + pages(old_files.albums.size()) +
                             pages(old_files.songs.size()) + 4);
  ChildOutcome child = InChild([&]() -> std::string {
    std::string why = EnterOwnMountNamespace();
    if (!why.empty()) return kSkipPrefix + why;
    std::string options = "size=" + std::to_string(size) + ",mode=0700";
    if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, options.c_str()) != 0) {
      return kSkipPrefix + Errno("cannot mount a tmpfs");
    }
    collection.Write(disk);
    std::string message = ConvertFolder(disk);
    for (const char* ext : {".ndx", ".alb", ".sng", ".dx", ".cd", ".sg"}) {
      bool exists = false;
      std::string bytes = ReadFileBytes(disk + "/music" + ext, &exists);
      if (exists) WriteFileBytes(out + "/music" + ext, bytes);
    }
    return message;
  });
  if (IsSkip(child.report)) GTEST_SKIP() << child.report;
  ASSERT_TRUE(child.exited && child.exit_code == 0)
      << "exit " << child.exit_code << ", signal " << child.signal;

  const std::string& message = child.report;
  EXPECT_TRUE(message == "Disk full" || message == "I/O error 112") << message;
  EXPECT_EQ(ReadOldFiles(out), old_files);
  NewFiles got = ReadNewFiles(out);
  EXPECT_EQ(PrefixProblem(got, good), "");  // a partial record is cut back
  EXPECT_LT(got.index.size() + got.albums.size() + got.songs.size(),
            good.index.size() + good.albums.size() + good.songs.size());
}

struct SizeLimitCase {
  rlim_t limit;
  const char* message;
};

// A file-size limit with SIGXFSZ ignored: a write that would start past the
// limit fails with EFBIG, one that crosses it moves only what fits.
TEST(OsFaultsTest, FileSizeLimitStopsTheRunAndKeepsWholeRecords) {
  // The new album file reaches the limit first: its third record starts at
  // 1014 bytes, its second one crosses 1000.
  const SizeLimitCase cases[] = {{2 * sizeof(AlbumRecord12), "I/O error 112"}, {1000, "Disk full"}};
  for (const SizeLimitCase& c : cases) {
    SCOPED_TRACE("limit " + std::to_string(c.limit));
    Prepared p;
    ChildOutcome child = InChild([&] {
      std::signal(SIGXFSZ, SIG_IGN);
      struct rlimit limit = {c.limit, c.limit};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return kSkipPrefix + Errno("setrlimit");
      return ConvertFolder(p.folder.path());
    });
    if (IsSkip(child.report)) GTEST_SKIP() << child.report;
    ASSERT_TRUE(child.exited && child.exit_code == 0)
        << "exit " << child.exit_code << ", signal " << child.signal;
    EXPECT_EQ(child.report, c.message);
    EXPECT_EQ(ReadOldFiles(p.folder.path()), p.old_files);
    NewFiles got = ReadNewFiles(p.folder.path());
    EXPECT_EQ(PrefixProblem(got, p.good), "");  // a partial record is cut back
    EXPECT_LT(got.albums.size(), p.good.albums.size());
    p.ExpectNextRunConverts();
  }
}

// ---------------------------------------------------------------------------
// Too many open files: the limit lets the run open `opens` files, the next
// open fails.

TEST(OsFaultsTest, TooManyOpenFilesStopsTheRunAtTheOpenThatFails) {
  for (int opens = 0; opens <= 5; ++opens) {
    SCOPED_TRACE(std::to_string(opens) + " opens allowed");
    Prepared p;
    ChildOutcome child = InChild([&]() -> std::string {
      // Whatever this process inherited is of no use to the child.
      for (int fd = 3; fd < 200; ++fd) ::close(fd);
      int probe = ::open("/dev/null", O_RDONLY);
      if (probe < 0) return kSkipPrefix + Errno("open /dev/null");
      ::close(probe);
      for (int fd = probe; fd < probe + 8; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1) {
          return kSkipPrefix + std::string("descriptors above the lowest free one are in use");
        }
      }
      // A failed run first, so that whatever a failure needs on its first
      // time (the sanitizers' runtime opens files then) is ready before the
      // limit.
      ConvertFolder(p.folder.File("none"));
      struct rlimit saved;
      ::getrlimit(RLIMIT_NOFILE, &saved);
      struct rlimit limit = {static_cast<rlim_t>(probe + opens), saved.rlim_max};
      if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) return kSkipPrefix + Errno("setrlimit");
      std::string message = ConvertFolder(p.folder.path());
      ::setrlimit(RLIMIT_NOFILE, &saved);
      return message;
    });
    if (IsSkip(child.report)) GTEST_SKIP() << child.report;
    ASSERT_TRUE(child.exited && child.exit_code == 0)
        << "exit " << child.exit_code << ", signal " << child.signal;
    EXPECT_EQ(child.report, "Too many open files");
    EXPECT_EQ(ReadOldFiles(p.folder.path()), p.old_files);
    // The new files are opened in order, and none is emptied before all
    // three are open: the stale index stays, and a missing file created
    // before the limit struck is removed again.
    p.ExpectNoNewFile();
    p.ExpectNextRunConverts();
  }
}

// ---------------------------------------------------------------------------
// Obstacles that stop the run before any new file is created or emptied.

// A child process that holds a file locked until released: open with an
// OFD lock of its own, or through flock(1) of util-linux, which holds an
// exclusive flock lock while a command of its own waits.
class LockHolder {
 public:
  enum class Kind { kOfdLock, kFlockCommand };

  explicit LockHolder(const std::string& path, Kind kind = Kind::kOfdLock) {
    int ready[2], release[2];
    if (::pipe(ready) != 0 || ::pipe(release) != 0) throw std::runtime_error("pipe failed");
    child_ = ::fork();
    if (child_ < 0) throw std::runtime_error("fork failed");
    if (child_ == 0 && kind == Kind::kOfdLock) {
      ::close(ready[0]);
      ::close(release[1]);
      int fd = ::open(path.c_str(), O_RDWR);
      struct flock lock;
      std::memset(&lock, 0, sizeof lock);
      lock.l_type = F_WRLCK;
      lock.l_whence = SEEK_SET;
      char answer = fd >= 0 && ::fcntl(fd, F_OFD_SETLK, &lock) == 0 ? 'y' : 'n';
      if (::write(ready[1], &answer, 1) != 1) ::_exit(1);
      char byte;
      while (::read(release[0], &byte, 1) > 0) {
      }
      ::_exit(0);
    }
    if (child_ == 0) {
      ::dup2(release[0], 0);
      ::dup2(ready[1], 1);
      for (int fd : {ready[0], ready[1], release[0], release[1]}) ::close(fd);
      ::execl("/usr/bin/flock", "flock", "--exclusive", "--nonblock", path.c_str(), "/bin/sh", "-c",
              "echo y; exec cat >/dev/null", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(ready[1]);
    ::close(release[0]);
    release_ = release[1];
    char answer = 'n';
    if (::read(ready[0], &answer, 1) != 1) answer = 'n';
    ::close(ready[0]);
    holds_ = answer == 'y';
  }
  ~LockHolder() { Release(); }
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;

  bool holds() const { return holds_; }
  void Release() {
    if (child_ <= 0) return;
    ::close(release_);
    ::waitpid(child_, nullptr, 0);
    child_ = -1;
  }

 private:
  pid_t child_ = -1;
  int release_ = -1;
  bool holds_ = false;
};

enum class Obstacle { kHeldElsewhere, kReadOnlyMark, kFolderInstead, kMissing };

struct ObstacleCase {
  Obstacle obstacle;
  const char* file;
  const char* message;
};

TEST(OsFaultsTest, ObstacleStopsTheRunBeforeAnyNewFile) {
  const ObstacleCase cases[] = {
      {Obstacle::kHeldElsewhere, "music.ndx", "I/O error 32"},
      {Obstacle::kHeldElsewhere, "music.alb", "I/O error 32"},
      {Obstacle::kHeldElsewhere, "music.sng", "I/O error 32"},
      {Obstacle::kHeldElsewhere, "music.dx", "I/O error 32"},
      {Obstacle::kReadOnlyMark, "music.ndx", "File access denied"},
      {Obstacle::kReadOnlyMark, "music.sng", "File access denied"},
      {Obstacle::kReadOnlyMark, "music.dx", "File access denied"},
      {Obstacle::kFolderInstead, "music.ndx", "File access denied"},
      {Obstacle::kFolderInstead, "music.alb", "File access denied"},
      {Obstacle::kFolderInstead, "music.dx", "File access denied"},
      {Obstacle::kMissing, "music.sng", "File not found"},
  };
  for (const ObstacleCase& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " -> " + c.message);
    Prepared p;
    std::string path = p.folder.File(c.file);
    std::string before = ReadFileBytes(path);
    std::unique_ptr<LockHolder> holder;
    switch (c.obstacle) {
      case Obstacle::kHeldElsewhere:
        holder = std::make_unique<LockHolder>(path);
        ASSERT_TRUE(holder->holds());
        break;
      case Obstacle::kReadOnlyMark: ASSERT_EQ(::chmod(path.c_str(), 0444), 0); break;
      case Obstacle::kFolderInstead:
        std::filesystem::remove(path);
        std::filesystem::create_directory(path);
        break;
      case Obstacle::kMissing: std::filesystem::remove(path); break;
    }
    EXPECT_EQ(ConvertFolder(p.folder.path()), c.message);

    // Put the file back as it was: the old files and the stale new index
    // are then exactly what they were, and nothing else appeared.
    if (holder) holder->Release();
    if (c.obstacle == Obstacle::kReadOnlyMark) ::chmod(path.c_str(), 0644);
    if (c.obstacle == Obstacle::kFolderInstead) std::filesystem::remove(path);
    if (c.obstacle == Obstacle::kFolderInstead || c.obstacle == Obstacle::kMissing) {
      WriteFileBytes(path, before);
    }
    EXPECT_EQ(ReadOldFiles(p.folder.path()), p.old_files);
    p.ExpectNoNewFile();
    p.ExpectNextRunConverts();
  }
}

struct HeldCase {
  const char* file;
  const char* role;
};

// Whichever of the six files another program locks, with flock(1) or an
// OFD lock, the command stops with 32 and names the file; a refused start
// changes no file, and once the lock is gone the run converts.
TEST(OsFaultsTest, EveryKindOfLockOnEveryFileStopsTheRunAndNamesTheFile) {
  if (::access("/usr/bin/flock", X_OK) != 0) GTEST_SKIP() << "flock(1) of util-linux is missing";
  const HeldCase cases[] = {
      {"music.ndx", "old index file"}, {"music.alb", "old album file"},
      {"music.sng", "old song file"},  {"music.dx", "new index file"},
      {"music.cd", "new album file"},  {"music.sg", "new song file"},
  };
  for (bool with_flock : {true, false}) {
    for (const HeldCase& c : cases) {
      SCOPED_TRACE(std::string(with_flock ? "flock(1)" : "an OFD lock") + " on " + c.file);
      Prepared p;
      ASSERT_EQ(ConvertFolder(p.folder.path()), "");  // all three new files exist
      const std::string album = p.folder.File("music.alb");
      std::map<std::string, std::string> before;
      for (const char* ext : {".ndx", ".alb", ".sng", ".dx", ".cd", ".sg"}) {
        before[ext] = ReadFileBytes(p.folder.File(std::string("music") + ext));
      }
      WriteFileBytes(p.folder.File("music.dx"), kStaleIndex);
      before[".dx"] = kStaleIndex;
      std::unique_ptr<LockHolder> flock_holder;
      std::unique_ptr<LockHolder> ofd_holder;
      if (with_flock) {
        flock_holder =
            std::make_unique<LockHolder>(p.folder.File(c.file), LockHolder::Kind::kFlockCommand);
        ASSERT_TRUE(flock_holder->holds());
      } else {
        ofd_holder = std::make_unique<LockHolder>(p.folder.File(c.file));
        ASSERT_TRUE(ofd_holder->holds());
      }
      ProgramResult result = RunProgram({ZELVO_CONVERT_EXE, "--quiet", album});
      EXPECT_EQ(result.exit_code, 1);
      EXPECT_EQ(result.err, "zelvo-convert: " + album + ": I/O error 32.\n  " + c.role + " " +
                                c.file + ": another program has this file open\n" +
                                kNothingWritten);
      ProgramResult check = RunProgram({ZELVO_CONVERT_EXE, "--check", album});
      EXPECT_EQ(check.exit_code, 1);
      EXPECT_NE(check.out.find(std::string(c.role) + " " + c.file + ": I/O error 32"),
                std::string::npos)
          << check.out;
      if (flock_holder) flock_holder->Release();
      if (ofd_holder) ofd_holder->Release();
      for (const auto& [ext, bytes] : before) {
        EXPECT_EQ(FileIfAny(p.folder.File(std::string("music") + ext)), bytes) << ext;
      }
      p.ExpectNextRunConverts();
    }
  }
}

struct SameFileCase {
  const char* first_file;   // opened first, and renamed to second_file
  const char* second_file;  // refused: first_file now names it too
  bool hard;  // a hard link between the two names, else first -> second as a symbolic link
  const char* first_role;
  const char* second_role;
};

// A file of the collection that is another of its files under another name
// (an old file that is a new file, or two old files that are one): the
// conversion, the check and the verification refuse it alike, naming the
// two roles, and change nothing.
TEST(OsFaultsTest, AFileInTwoRolesIsRefusedByEveryCommand) {
  const SameFileCase cases[] = {
      {"music.sng", "music.sg", false, "old song file", "new song file"},
      {"music.ndx", "music.dx", false, "old index file", "new index file"},
      {"music.alb", "music.cd", true, "old album file", "new album file"},
      {"music.sng", "music.sg", true, "old song file", "new song file"},
      {"music.ndx", "music.alb", false, "old index file", "old album file"},
      {"music.alb", "music.sng", true, "old album file", "old song file"},
  };
  for (const SameFileCase& c : cases) {
    SCOPED_TRACE(std::string(c.first_file) + (c.hard ? " hard-linked to " : " -> ") +
                 c.second_file);
    Prepared p;
    const std::string old_path = p.folder.File(c.first_file),
                      new_path = p.folder.File(c.second_file);
    std::rename(old_path.c_str(), new_path.c_str());
    ASSERT_EQ(c.hard ? ::link(new_path.c_str(), old_path.c_str())
                     : ::symlink(c.second_file, old_path.c_str()),
              0);
    const std::string album = p.folder.File("music.alb");
    const std::string shared = ReadFileBytes(new_path);
    const std::string index = ReadFileBytes(p.folder.File("music.dx"));
    const std::string detail = testing::SameFileLine(c.second_role, c.second_file, c.first_role);

    ProgramResult convert = RunProgram({ZELVO_CONVERT_EXE, "--quiet", album});
    EXPECT_EQ(convert.exit_code, 1);
    EXPECT_EQ(convert.err, "zelvo-convert: " + album + ": File access denied.\n  " + detail + "\n" +
                               kNothingWritten);
    ProgramResult check = RunProgram({ZELVO_CONVERT_EXE, "--check", album});
    EXPECT_EQ(check.exit_code, 1);
    EXPECT_NE(check.out.find(album + ": " + c.second_role + " " + c.second_file +
                             ": File access denied (the same file as the " + c.first_role),
              std::string::npos)
        << check.out;
    ProgramResult verify = RunProgram({ZELVO_CONVERT_EXE, "--verify", album});
    EXPECT_EQ(verify.exit_code, 1);
    EXPECT_NE(verify.out.find(std::string(c.second_role) + " " + c.second_file +
                              ": File access denied (the same file as the " + c.first_role),
              std::string::npos)
        << verify.out;

    EXPECT_EQ(ReadFileBytes(new_path), shared);
    EXPECT_EQ(ReadFileBytes(p.folder.File("music.dx")), index);
    for (const char* leaf : {"music.cd", "music.sg"}) {
      if (leaf != std::string(c.second_file)) {
        EXPECT_FALSE(FileExists(p.folder.File(leaf))) << leaf;
      }
    }
  }
}

struct MessageCase {
  const char* name;
  // Changes the prepared folder; returns the PATH to convert.
  std::function<std::string(const Prepared&)> make;
  const char* message;
  const char* detail;  // the line that names the file, without its indent
};

// The line under a failure says what happened, where the code alone does
// not: a name too long, a name found in two cases, a limit that is a count.
TEST(OsFaultsTest, TheLineUnderAFailureSaysWhatHappened) {
  const MessageCase cases[] = {
      {"a folder's name too long",
       [](const Prepared& p) { return p.folder.File(std::string(300, 'a') + "/music.alb"); },
       "I/O error 206", "old index file music.ndx: the path is too long"},
      {"the album file in two cases",
       [](const Prepared& p) {
         WriteFileBytes(p.folder.File("music.ALB"), ReadFileBytes(p.folder.File("music.alb")));
         return p.folder.File("Music.alb");
       },
       "File not found",
       "old album file Music.alb: no file has this name, and more than one has it in another "
       "case: rename all but one"},
      {"more albums than the new index numbers",
       [](const Prepared& p) {
         WriteFileBytes(p.folder.File("music.ndx"), std::string(10001 * sizeof(IndexRecord), '\0'));
         return p.folder.File("music.alb");
       },
       "Too many albums for version 1.2x: 10001 (at most 10000)",
       "old index file music.ndx: the new AlbumNo has four digits"},
  };
  for (const MessageCase& c : cases) {
    SCOPED_TRACE(c.name);
    Prepared p;
    std::string path = c.make(p);
    std::set<std::string> names = NamesIn(p.folder.path());
    ProgramResult result = RunProgram({ZELVO_CONVERT_EXE, "--quiet", path});
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.err, "zelvo-convert: " + path + ": " + c.message + ".\n  " + c.detail + "\n" +
                              kNothingWritten);
    EXPECT_EQ(NamesIn(p.folder.path()), names);
  }
}

// A folder that its user may pass through but not read (mode 100, or 300
// with the right to add files) could never make the new files durable: the
// conversion refuses it before it writes anything, and the check finds the
// same, in the same words; the old files are still reached through the
// held folder.
TEST(OsFaultsTest, AFolderThatCannotBeReadIsRefusedBeforeAnyFileIsWritten) {
  const std::string kWhy =
      "the folder cannot be read: the new files could not be made durable; give the folder read "
      "permission";
  for (const mode_t mode : {mode_t{0111}, mode_t{0333}}) {
    SCOPED_TRACE(mode);
    Prepared p;
    const std::string folder = p.folder.path();
    for (const char* ext : {".ndx", ".alb", ".sng", ".dx"}) {
      ::chmod(p.folder.File(std::string("music") + ext).c_str(), 0666);
    }
    ::chmod(folder.c_str(), mode);
    const testing::OrdinaryUserRun run = testing::RunProgramAsOrdinaryUser(
        {ZELVO_CONVERT_EXE, "--quiet", folder + "/music.alb"}, "/");
    const testing::OrdinaryUserRun check = testing::RunProgramAsOrdinaryUser(
        {ZELVO_CONVERT_EXE, "--check", folder + "/music.alb"}, "/");
    ::chmod(folder.c_str(), 0700);
    if (!run.skipped.empty()) GTEST_SKIP() << run.skipped;
    EXPECT_EQ(run.result.exit_code, 1);
    EXPECT_NE(run.result.err.find(kWhy), std::string::npos) << run.result.err;
    EXPECT_NE(run.result.err.find(kNothingWritten), std::string::npos) << run.result.err;
    EXPECT_EQ(check.result.exit_code, 1);
    EXPECT_NE(check.result.out.find(kWhy), std::string::npos) << check.result.out;
    p.ExpectNoNewFile();
    EXPECT_EQ(ReadOldFiles(folder), p.old_files);
  }
}

mode_t ModeOf(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Each new file is for the users its old file is for: made with the old
// file's permission bits (less the umask), and an earlier new file that
// more users may read than its old file loses what the old file lacks,
// never gaining a bit.
TEST(OsFaultsTest, NewFilesAreNeverReadableByMoreUsersThanTheirOldFiles) {
  struct Case {
    const char* what;
    mode_t mask;
    mode_t old_modes[3];               // index, album, song
    std::optional<mode_t> earlier[3];  // new files there before, by mode
    mode_t expected[3];
  };
  const Case cases[] = {
      {"made afresh", 0, {0600, 0640, 0604}, {}, {0600, 0640, 0604}},
      {"made afresh, less the umask", 027, {0666, 0664, 0600}, {}, {0640, 0640, 0600}},
      {"earlier files narrowed", 0, {0600, 0640, 0660}, {0666, 0644, 0600}, {0600, 0640, 0600}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    SmallCollection().Write(folder.path());
    const char* old_names[] = {"music.ndx", "music.alb", "music.sng"};
    const char* new_names[] = {"music.dx", "music.cd", "music.sg"};
    for (int i = 0; i < 3; ++i) {
      ASSERT_EQ(::chmod(folder.File(old_names[i]).c_str(), c.old_modes[i]), 0);
      if (c.earlier[i]) {
        WriteFileBytes(folder.File(new_names[i]), "an earlier new file");
        ASSERT_EQ(::chmod(folder.File(new_names[i]).c_str(), *c.earlier[i]), 0);
      }
    }
    const mode_t before = ::umask(c.mask);
    const std::string message = ConvertFolder(folder.path());
    ::umask(before);
    ASSERT_EQ(message, "");
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(ModeOf(folder.File(new_names[i])), c.expected[i]) << new_names[i];
      EXPECT_EQ(ModeOf(folder.File(old_names[i])), c.old_modes[i]) << old_names[i];
    }
  }
}

// A new file whose permissions cannot be narrowed is never written: the run
// stops at it with the system's code, before any new file is emptied.
TEST(OsFaultsTest, ANewFileThatCannotBeNarrowedStopsTheRunBeforeAnyWrite) {
  Prepared p;
  WriteFileBytes(p.folder.File("music.cd"), "an earlier album file");
  ASSERT_EQ(::chmod(p.folder.File("music.cd").c_str(), 0666), 0);
  ASSERT_EQ(::chmod(p.folder.File("music.alb").c_str(), 0600), 0);
  std::int64_t narrowing = 0;
  {
    FaultLayer recorder;
    ScopedOsLayer scoped(recorder);
    ASSERT_EQ(ConvertFolder(p.folder.path()), "");
    narrowing = recorder.FirstCall(
        [](const CallRecord& call) { return call.call == OsCall::kSetPermissions; });
    ASSERT_NE(narrowing, 0) << "the good run narrowed nothing";
  }
  p.Reset();
  WriteFileBytes(p.folder.File("music.cd"), "an earlier album file");
  ASSERT_EQ(::chmod(p.folder.File("music.cd").c_str(), 0666), 0);
  FaultLayer layer;
  layer.Arm(narrowing, io::kDeviceError, false);
  {
    ScopedOsLayer scoped(layer);
    EXPECT_EQ(ConvertFolder(p.folder.path()), IoErrorMessage(io::kDeviceError));
  }
  EXPECT_EQ(ReadFileBytes(p.folder.File("music.cd")), "an earlier album file");
  EXPECT_EQ(FileIfAny(p.folder.File("music.dx")), std::string(kStaleIndex));
  EXPECT_FALSE(FileExists(p.folder.File("music.sg")));
  EXPECT_TRUE(layer.open_handles().empty());
}

// Root converting a collection of another user's makes the new files that
// user's, so that the owner's own next run replaces them; a new file that
// another user's run left and this user may not write is blamed for what
// it is, in the words root would hear of a read-only file's mark.
TEST(OsFaultsTest, NewFilesBelongToTheOldFilesOwnerAndAnotherUsersFileIsNamed) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root may give files to another user";
  const passwd* nobody = ::getpwnam("nobody");
  if (nobody == nullptr) GTEST_SKIP() << "no user nobody";
  Prepared p;
  const std::string folder = p.folder.path();
  ASSERT_EQ(::chown(folder.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
  for (const char* name : {"music.ndx", "music.alb", "music.sng", "music.dx"}) {
    ASSERT_EQ(::chown(p.folder.File(name).c_str(), nobody->pw_uid, nobody->pw_gid), 0);
  }
  ASSERT_EQ(ConvertFolder(folder), "");
  for (const char* name : {"music.dx", "music.cd", "music.sg"}) {
    struct stat st;
    ASSERT_EQ(::stat(p.folder.File(name).c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, nobody->pw_uid) << name;
    EXPECT_EQ(st.st_gid, nobody->pw_gid) << name;
  }
  const testing::OrdinaryUserRun rerun = testing::RunProgramAsOrdinaryUser(
      {ZELVO_CONVERT_EXE, "--quiet", folder + "/music.alb"}, folder);
  if (!rerun.skipped.empty()) GTEST_SKIP() << rerun.skipped;
  EXPECT_EQ(rerun.result.exit_code, 0) << rerun.result.err;
  EXPECT_EQ(ReadNewFiles(folder), p.good);

  // A song file of root's, which nobody may not write, in nobody's folder.
  ASSERT_EQ(::chown(p.folder.File("music.sg").c_str(), 0, 0), 0);
  ASSERT_EQ(::chmod(p.folder.File("music.sg").c_str(), 0644), 0);
  const std::string before = ReadFileBytes(p.folder.File("music.sg"));
  const testing::OrdinaryUserRun blocked = testing::RunProgramAsOrdinaryUser(
      {ZELVO_CONVERT_EXE, "--quiet", folder + "/music.alb"}, folder);
  EXPECT_EQ(blocked.result.exit_code, 1);
  EXPECT_EQ(blocked.result.err,
            "zelvo-convert: " + folder +
                "/music.alb: File access denied.\n  new song file music.sg: it belongs to another "
                "user, who has not let you write it; the conversion must replace it: its owner, "
                "or root, must remove it or give you write permission\n" +
                kNothingWritten);
  EXPECT_EQ(ReadFileBytes(p.folder.File("music.sg")), before);
}

// A user who may not write a file marked read-only hears what root hears:
// the mark is what stands in the way.
TEST(OsFaultsTest, AReadOnlyFileGetsTheSameAdviceForEveryUser) {
  struct Case {
    const char* file;
    const char* detail;
  };
  const Case cases[] = {
      {"music.sg",
       "new song file music.sg: the conversion must replace this file: give it write "
       "permission"},
      {"music.ndx",
       "old index file music.ndx: the conversion opens the old files for writing "
       "too, although it never writes them: give this file write permission"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Prepared p;
    const std::string folder = p.folder.path();
    WriteFileBytes(p.folder.File("music.sg"), "an earlier song file");
    for (const char* ext : {".ndx", ".alb", ".sng", ".dx", ".sg"}) {
      ::chmod(p.folder.File(std::string("music") + ext).c_str(), 0666);
    }
    ::chmod(p.folder.File(c.file).c_str(), 0444);
    ::chmod(folder.c_str(), 0777);
    // Root's open ignores the mark; an ordinary user's does not.
    const testing::OrdinaryUserRun run = testing::RunProgramAsOrdinaryUser(
        {ZELVO_CONVERT_EXE, "--quiet", folder + "/music.alb"}, folder);
    if (!run.skipped.empty()) GTEST_SKIP() << run.skipped;
    EXPECT_EQ(run.result.err, "zelvo-convert: " + folder + "/music.alb: File access denied.\n  " +
                                  c.detail + "\n" + kNothingWritten);
    EXPECT_FALSE(FileExists(p.folder.File("music.cd")));
  }
}

// The collection's folder is gone: before the run, or between the opening of
// the old files and the creation of the new ones.  A file where the folder
// should be counts as a missing folder too.
TEST(OsFaultsTest, VanishedFolderGivesInvalidFilename) {
  {
    TempFolder parent;
    EXPECT_EQ(ConvertFolder(parent.File("gone")), "Invalid filename");
    WriteFileBytes(parent.File("plain"), "a file, not a folder");
    EXPECT_EQ(ConvertFolder(parent.File("plain")), "Invalid filename");
  }
  Prepared p;
  std::int64_t create_new_index = 0;
  {
    FaultLayer recorder;
    ScopedOsLayer scoped(recorder);
    ASSERT_EQ(ConvertFolder(p.folder.path()), "");
    create_new_index = recorder.FirstCall([](const CallRecord& call) {
      return call.call == OsCall::kOpen && call.mode == OpenMode::kNew;
    });
  }
  // The layer only times the removal; the failure is the OS's own.
  FaultLayer timer;
  std::string folder = p.folder.path();
  timer.Before(create_new_index, [&] { std::filesystem::remove_all(folder); });
  {
    ScopedOsLayer scoped(timer);
    EXPECT_EQ(ConvertFolder(folder), "Invalid filename");
  }
  EXPECT_FALSE(FileExists(folder));
  EXPECT_TRUE(timer.open_handles().empty());
}

// The collection's folder swapped for another while the run goes on, before
// each of its calls in turn: renamed away, and its path made a link to a
// folder that holds the same old files, or that folder itself put in its
// place.  Once the run has opened its folder, it converts there, wherever
// that folder has gone, and never writes in the one that took its path;
// swapped before its first call, the other one is the run's own.
TEST(OsFaultsTest, AFolderSwappedDuringTheRunKeepsTheRunInTheFolderItStartedIn) {
  std::int64_t calls = 0;
  {
    TempFolder fresh;  // as each run below finds its folder: no new files
    SmallCollection().Write(fresh.path());
    FaultLayer recorder;
    ScopedOsLayer scoped(recorder);
    ASSERT_EQ(ConvertFolder(fresh.path()), "");
    calls = recorder.calls();
  }
  ASSERT_GT(calls, 20);
  for (const bool link : {true, false}) {
    for (std::int64_t k = 1; k <= calls; ++k) {
      SCOPED_TRACE(std::string(link ? "a link" : "a folder") + " in its place before call " +
                   std::to_string(k));
      TempFolder parent;
      const std::string path = parent.File("music"), moved = parent.File("moved"),
                        other = parent.File("other");
      ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
      ASSERT_EQ(::mkdir(other.c_str(), 0700), 0);
      OldCollection collection = SmallCollection();
      collection.Write(path);
      collection.Write(other);
      const OldFiles old_files = ReadOldFiles(path);
      FaultLayer layer;
      layer.Before(k, [&] {
        ASSERT_EQ(::rename(path.c_str(), moved.c_str()), 0);
        if (link) {
          ASSERT_EQ(::symlink(other.c_str(), path.c_str()), 0);
        } else {
          ASSERT_EQ(::rename(other.c_str(), path.c_str()), 0);
        }
      });
      std::string message;
      {
        ScopedOsLayer scoped(layer);
        message = ConvertFolder(path);
      }
      EXPECT_EQ(message, "");
      EXPECT_TRUE(layer.open_handles().empty());
      // The folder the run started in, and the one that took its path.
      const std::string own = k == 1 ? (link ? other : path) : moved;
      const std::string taken = k == 1 ? moved : (link ? other : path);
      EXPECT_EQ(ReadNewFiles(own), GoodRunFiles(collection));
      EXPECT_EQ(ReadOldFiles(own), old_files);
      EXPECT_EQ(ReadOldFiles(taken), old_files);
      for (const char* ext : {"dx", "cd", "sg"}) {
        EXPECT_FALSE(FileExists(taken + "/music." + ext)) << ext;
      }
    }
  }
}

// ---------------------------------------------------------------------------
// A read-only mount of the collection's folder.

TEST(OsFaultsTest, ReadOnlyMountStopsTheRunAtTheOldIndex) {
  Prepared p;
  std::string folder = p.folder.path();
  ChildOutcome child = InChild([&]() -> std::string {
    std::string why = EnterOwnMountNamespace();
    if (!why.empty()) return kSkipPrefix + why;
    if (::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0) {
      return kSkipPrefix + Errno("cannot bind-mount the folder");
    }
    unsigned long flags = MS_REMOUNT | MS_BIND | MS_RDONLY | KeptMountFlags(folder);
    if (::mount(nullptr, folder.c_str(), nullptr, flags, nullptr) != 0) {
      return kSkipPrefix + Errno("cannot remount the folder read-only");
    }
    // The command's lines after the run's message.
    return ConvertFolder(folder) + "\n" +
           RunProgram({ZELVO_CONVERT_EXE, "--quiet", folder + "/music.alb"}).err;
  });
  if (IsSkip(child.report)) GTEST_SKIP() << child.report;
  ASSERT_TRUE(child.exited && child.exit_code == 0)
      << "exit " << child.exit_code << ", signal " << child.signal;
  EXPECT_EQ(child.report, "I/O error 19\nzelvo-convert: " + folder +
                              "/music.alb: I/O error 19.\n  old index file music.ndx: the file "
                              "system is mounted read-only\n" +
                              kNothingWritten);
  EXPECT_EQ(ReadOldFiles(folder), p.old_files);
  p.ExpectNoNewFile();
  p.ExpectNextRunConverts();
}

// ---------------------------------------------------------------------------
// The process killed just before its k-th write.

TEST(OsFaultsTest, KilledRunLeavesWholeRecordsOfTheGoodRun) {
  Prepared p;
  std::vector<std::int64_t> writes;  // the call number of each write
  // Each killed run below finds the three new files there, the index stale;
  // so does the recorded one.
  ASSERT_EQ(ConvertFolder(p.folder.path()), "");
  WriteFileBytes(p.folder.File("music.dx"), kStaleIndex);
  {
    FaultLayer recorder;
    ScopedOsLayer scoped(recorder);
    ASSERT_EQ(ConvertFolder(p.folder.path()), "");
    for (std::size_t i = 0; i < recorder.log().size(); ++i) {
      if (recorder.log()[i].call == OsCall::kWriteAt) writes.push_back(static_cast<int>(i) + 1);
    }
  }
  ASSERT_GE(writes.size(), 10u);
  for (std::size_t k :
       {std::size_t{1}, std::size_t{2}, std::size_t{4}, std::size_t{9}, writes.size()}) {
    SCOPED_TRACE("killed before write " + std::to_string(k) + " of " +
                 std::to_string(writes.size()));
    WriteFileBytes(p.folder.File("music.dx"), kStaleIndex);
    ChildOutcome child = InChild([&] {
      FaultLayer killer;
      killer.Before(writes[k - 1], [] { std::raise(SIGKILL); });
      ScopedOsLayer scoped(killer);
      return ConvertFolder(p.folder.path());
    });
    EXPECT_EQ(child.signal, SIGKILL) << child.report;
    EXPECT_EQ(ReadOldFiles(p.folder.path()), p.old_files);
    NewFiles got = ReadNewFiles(p.folder.path());
    EXPECT_EQ(PrefixProblem(got, p.good), "");
    std::size_t records = got.index.size() / sizeof(IndexRecord) +
                          got.albums.size() / sizeof(AlbumRecord12) +
                          got.songs.size() / sizeof(SongRecord12);
    EXPECT_EQ(records, k - 1);
    p.ExpectNextRunConverts();
  }
}

// ---------------------------------------------------------------------------
// The shipped command under strace, its system calls failing for real.

#ifndef ZELVO_CONVERT_EXE
#error "ZELVO_CONVERT_EXE must name the zelvo-convert executable"
#endif

std::string FindStrace() {
  for (const char* path : {"/usr/bin/strace", "/bin/strace", "/usr/local/bin/strace"}) {
    if (::access(path, X_OK) == 0) return path;
  }
  return "";
}

// One system call on one of the collection's files, as strace shows it.
struct TracedCall {
  std::string name;      // the system call
  std::string leaf;      // the file's name within the collection's folder
  int ordinal = 0;       // 1-based among all calls of this name in the process
  bool by_name = false;  // the call names the file rather than a descriptor
  bool writes = false;   // an open for reading and writing
};

// The calls on files of folder in an strace log written with -y.
std::vector<TracedCall> ParseTrace(const std::string& log, const std::string& folder) {
  std::vector<TracedCall> calls;
  std::map<std::string, int> ordinals;
  std::istringstream lines(log);
  std::string line;
  while (std::getline(lines, line)) {
    std::size_t start = line.find_first_not_of("0123456789 ");
    std::size_t paren = line.find('(', start);
    if (start == std::string::npos || paren == std::string::npos) continue;
    std::string name = line.substr(start, paren - start);
    if (name.empty() || name.find_first_of(" <+-") != std::string::npos) continue;
    int ordinal = ++ordinals[name];
    std::size_t at = line.find(folder);
    if (at == std::string::npos) continue;
    std::size_t after = at + folder.size();
    if (after >= line.size()) continue;
    bool by_name = at > 0 && line[at - 1] == '"';
    const bool writes = line.find("O_RDWR") != std::string::npos;
    // A name reached through the held folder: openat(3</folder>, "music.ndx", ...).
    if (line.compare(after, 4, ">, \"") == 0 && line.compare(after, 6, ">, \"\",") != 0) {
      const std::size_t name_end = line.find('"', after + 4);
      calls.push_back({name, line.substr(after + 4, name_end - after - 4), ordinal, true, writes});
      continue;
    }
    if (line[after] == '"' || line[after] == '>') {  // the folder itself
      calls.push_back({name, ".", ordinal, by_name});
      continue;
    }
    if (line[after] != '/') continue;
    std::size_t leaf_end = line.find_first_of("\">", after + 1);
    calls.push_back({name, line.substr(after + 1, leaf_end - after - 1), ordinal, by_name, writes});
  }
  return calls;
}

struct StraceCase {
  const char* syscall;  // "stat" stands for the one that fstat uses here; sizes are lseek's
  const char* leaf;
  int nth;  // the nth such call on that file
  const char* error;
  const char* message;  // "" for a run that converts
};

TEST(OsFaultsTest, CommandUnderStraceInjectionGivesTheSameMessages) {
  std::string strace = FindStrace();
  if (strace.empty()) GTEST_SKIP() << "strace is not installed";
  if (RunProgram({strace, "-o", "/dev/null", "/bin/true"}).exit_code != 0) {
    GTEST_SKIP() << "strace cannot trace here (ptrace not permitted?)";
  }
  // LeakSanitizer cannot run under ptrace; the rest of the sanitizers can.
  std::vector<std::string> env = {"/usr/bin/env", "ASAN_OPTIONS=detect_leaks=0"};

  Prepared p;
  std::string folder = p.folder.path();
  std::string album = p.folder.File("music.alb");
  TempFolder logs;
  std::string log_path = logs.File("trace");

  // A traced good run: where each call falls, and that every call on the
  // collection's files is one the seam makes.
  std::vector<std::string> dry = env;
  dry.push_back(strace);
  for (const char* arg : {"-f", "-y", "-qq", "-e", "trace=%file,%desc", "-o"}) dry.push_back(arg);
  dry.push_back(log_path);
  dry.push_back(ZELVO_CONVERT_EXE);
  dry.push_back("--quiet");
  dry.push_back(album);
  ASSERT_EQ(RunProgram(dry).exit_code, 0);
  std::vector<TracedCall> traced = ParseTrace(ReadFileBytes(log_path), folder);
  ASSERT_EQ(ReadNewFiles(folder), p.good);

  // The conversion's calls: from the open of the folder that it holds for
  // the run (the last open of the folder before the old index's) to the
  // last close; what the command does before and after is its own affair
  // (with its output in files, it first looks at which files they are).
  std::string stat_call;
  std::map<std::string, int> traced_counts;
  std::size_t first = traced.size(), last = 0;
  for (std::size_t i = 0; i < traced.size(); ++i) {
    // The command's look at what its output goes into opens for reading.
    if (traced[i].name == "openat" && traced[i].writes && first == traced.size()) first = i;
    if (traced[i].name == "close") last = i;
  }
  while (first > 0 && first < traced.size() &&
         !(traced[first].name == "openat" && traced[first].leaf == "." && traced[first].by_name)) {
    --first;
  }
  for (std::size_t i = first; i <= last && i < traced.size(); ++i) {
    const TracedCall& call = traced[i];
    std::string kind = call.name;
    // A folder is read in as many calls as its entries take.
    if (kind == "getdents64") continue;
    if (kind == "fstat" || kind == "newfstatat" || kind == "statx") {
      if (!call.by_name) stat_call = call.name;
      kind = call.by_name ? "StatPath" : "Stat";
    }
    ++traced_counts[kind + " " + call.leaf];
  }
  std::map<std::string, int> seam_counts;
  p.Reset();
  {
    FaultLayer recorder;
    ScopedOsLayer scoped(recorder);
    // As the command runs it: with the summary of its "klaar" line.
    FileSet files;
    ConversionSummary summary;
    ConversionRun(files, folder, "music.alb", nullptr, &summary);
    // What each call of the seam is in system calls: one, but for the
    // open of a new file that exists (an exclusive create first), the lock
    // (flock and fcntl) and the look at the folder's entries (open, stat,
    // its flags asked and its close-on-exec set, close).
    const std::map<OsCall, std::string> names = {
        {OsCall::kOpenFolder, "openat"},  {OsCall::kOpen, "openat"},
        {OsCall::kLock, "fcntl"},         {OsCall::kSyncFolder, "fsync"},
        {OsCall::kTruncate, "ftruncate"}, {OsCall::kReadAt, "pread64"},
        {OsCall::kWriteAt, "pwrite64"},   {OsCall::kSync, "fdatasync"},
        {OsCall::kStat, "Stat"},          {OsCall::kSize, "lseek"},
        {OsCall::kClose, "close"}};
    for (const CallRecord& call : recorder.log()) {
      std::string leaf = call.path.substr(call.path.rfind('/') + 1);
      // A lock is two: a flock lock, then the OFD lock.
      if (call.call == OsCall::kLock) ++seam_counts["flock " + leaf];
      if (call.call == OsCall::kNamesInAnyCase) {  // fdopendir, readdir, closedir
        for (const char* name : {"openat", "Stat", "fcntl", "fcntl", "close"})
          ++seam_counts[std::string(name) + " ."];
        continue;
      }
      if (call.call == OsCall::kSyncFolder) leaf = ".";
      ++seam_counts[names.at(call.call) + " " + leaf];
      if (call.call == OsCall::kOpen && call.mode == OpenMode::kNew && !call.created) {
        ++seam_counts["openat " + leaf];
      }
    }
  }
  EXPECT_EQ(traced_counts, seam_counts);
  ASSERT_FALSE(stat_call.empty());

  const StraceCase cases[] = {
      {"openat", "music.ndx", 1, "EACCES", "File access denied"},
      {"openat", "music.sng", 1, "EMFILE", "Too many open files"},
      {"openat", "music.alb", 1, "ENAMETOOLONG", "I/O error 206"},
      {"openat", "music.dx", 1, "ENOSPC", "I/O error 112"},
      {"fcntl", "music.alb", 1, "EAGAIN", "I/O error 32"},
      {"flock", "music.sg", 1, "EAGAIN", "I/O error 32"},
      {"flock", "music.ndx", 1, "EINTR", ""},
      {"ftruncate", "music.dx", 1, "EROFS", "I/O error 19"},
      {"fdatasync", "music.cd", 1, "EIO", "I/O error 1117"},
      {"fsync", ".", 1, "ENOSPC", "I/O error 112"},
      {"openat", ".", 1, "ENOENT", "Invalid filename"},
      {"openat", ".", 1, "EMFILE", "Too many open files"},
      {"openat", ".", 2, "EACCES", "File access denied"},
      {"stat", "music.dx", 1, "EIO", "I/O error 1117"},
      {"lseek", "music.sg", 2, "EIO", "I/O error 1117"},
      {"lseek", "music.ndx", 1, "ENOSPC", "I/O error 112"},
      {"pread64", "music.sng", 2, "EIO", "I/O error 1117"},
      {"pwrite64", "music.cd", 2, "ENOSPC", "I/O error 112"},
      {"close", "music.ndx", 1, "EIO", "I/O error 1117"},
      {"openat", "music.cd", 1, "EINTR", ""},
      {"pread64", "music.ndx", 3, "EINTR", ""},
      {"pwrite64", "music.sg", 3, "EINTR", ""},
      {"lseek", "music.sg", 3, "EINTR", ""},
      {"close", "music.cd", 1, "EINTR", ""},
  };
  for (const StraceCase& c : cases) {
    std::string syscall = c.syscall == std::string("stat") ? stat_call : c.syscall;
    SCOPED_TRACE(syscall + " " + c.leaf + " #" + std::to_string(c.nth) + " " + c.error);
    int ordinal = 0, seen = 0;
    // The nth of the conversion's own calls.
    for (std::size_t i = first; i < traced.size(); ++i) {
      const TracedCall& call = traced[i];
      if (call.name == syscall && call.leaf == c.leaf && ++seen == c.nth) ordinal = call.ordinal;
    }
    ASSERT_NE(ordinal, 0) << "no such call in the traced run";
    p.Reset();
    std::vector<std::string> argv = env;
    argv.push_back(strace);
    for (const char* arg : {"-f", "-qq", "-o", "/dev/null", "-e"}) argv.push_back(arg);
    argv.push_back("inject=" + syscall + ":error=" + c.error + ":when=" + std::to_string(ordinal));
    argv.push_back(ZELVO_CONVERT_EXE);
    argv.push_back(album);
    ProgramResult result = RunProgram(argv);
    if (*c.message == '\0') {  // retried (an interrupted close released its descriptor)
      EXPECT_EQ(result.exit_code, 0) << result.err;
      EXPECT_EQ(result.out.rfind(album + ": klaar", 0), 0u) << result.out;
      EXPECT_EQ(ReadNewFiles(folder), p.good);
    } else {
      EXPECT_EQ(result.exit_code, 1);
      // The failure's line, then the line that names the file.
      EXPECT_EQ(result.err.substr(0, result.err.find('\n') + 1),
                "zelvo-convert: " + album + ": " + c.message + ".\n");
      EXPECT_EQ(result.out, "");
    }
    EXPECT_EQ(ReadOldFiles(folder), p.old_files);
  }
  p.ExpectNextRunConverts();
}

}  // namespace
}  // namespace zelvo::testing

namespace zelvo::testing {
namespace {

// ---------------------------------------------------------------------------
// A block device for a file of the collection: a loop device, reached
// through a symbolic link or as a device node in the folder itself.

TEST(OsFaultsTest, ABlockDeviceIsRefusedAndNeverRead) {
  TempFolder scratch;
  std::string image = scratch.File("image");
  // A device full of well-formed old index records would convert if it
  // were read: it must be refused for what it is.
  OldCollection collection = SmallCollection();
  TempFolder source;
  collection.Write(source.path());
  WriteFileBytes(image, ReadFileBytes(source.File("music.ndx")) + std::string(4096, '\0'));
  ProgramResult attach = RunProgram({"/usr/sbin/losetup", "--find", "--show", image});
  if (attach.exit_code != 0 || attach.out.empty()) {
    GTEST_SKIP() << "no loop device here (not root, or no loop driver): " << attach.err;
  }
  std::string device = attach.out.substr(0, attach.out.find('\n'));
  struct Detach {
    std::string device;
    ~Detach() { RunProgram({"/usr/sbin/losetup", "--detach", device}); }
  } detach{device};
  struct stat st {};
  ASSERT_EQ(::stat(device.c_str(), &st), 0);

  for (bool through_link : {true, false}) {
    SCOPED_TRACE(through_link ? "a link to " + device : "a device node");
    Prepared p;
    std::string index = p.folder.File("music.ndx");
    std::remove(index.c_str());
    if (through_link) {
      ASSERT_EQ(::symlink(device.c_str(), index.c_str()), 0);
    } else if (::mknod(index.c_str(), S_IFBLK | 0600, st.st_rdev) != 0) {
      GTEST_SKIP() << "cannot make a device node here: " << std::strerror(errno);
    }
    EXPECT_EQ(ConvertFolder(p.folder.path()), "File access denied");
    p.ExpectNoNewFile();
    FileSet files;
    AssignName(files.NewAlbum, p.folder.File("music.cd"));
    ASSERT_EQ(::symlink(device.c_str(), p.folder.File("music.cd").c_str()), 0);
    OpenNew(files.NewAlbum, sizeof(AlbumRecord12));
    EXPECT_EQ(PendingIoError, 5);
    EXPECT_EQ(files.NewAlbum.refusal(), OpenRefusal::kLink);
    PendingIoError = 0;
    std::remove(p.folder.File("music.cd").c_str());
  }
}

}  // namespace
}  // namespace zelvo::testing
