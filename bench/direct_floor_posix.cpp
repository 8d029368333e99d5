// The floor on POSIX's own calls: those that the POSIX layer makes for a
// conversion, one for one.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>

#include "bench/floor_passes.h"
#include "bench/floor_runs.h"

namespace zelvo::bench {
namespace {

[[noreturn]] void Fail(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

// A transfer of count bytes that moved result.
void Check(ssize_t result, std::uint64_t count, const char* call, const char* shorter) {
  // The sign is tested first: cast to unsigned, -1 would become a huge count and be reported as a
  // short transfer, without its errno.
  if (result < 0) Fail(call);
  if (static_cast<std::uint64_t>(result) != count) throw std::runtime_error(shorter);
}

constexpr int kFlags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_RDWR;

// Holds one descriptor per role, -1 while none is open, so that the destructor closes just what a
// run that threw has left open.
class DirectFiles {
 public:
  // The folder is held for the run, and its files opened in it.
  DirectFiles(const std::string& folder, const std::string& base) : base_(base) {
    fds_.fill(-1);
    folder_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY);
    if (folder_ < 0) Fail("open folder");
  }
  ~DirectFiles() {
    for (int fd : fds_) {
      if (fd >= 0) ::close(fd);  // a failed run
    }
    if (folder_ >= 0) ::close(folder_);
  }
  DirectFiles(const DirectFiles&) = delete;
  DirectFiles& operator=(const DirectFiles&) = delete;

  // An old file as every run opens it; a new one as mode's run does.
  void Open(FloorFile role, FloorMode mode) {
    const std::string name = base_ + kFloorExtensions[role];
    const char* path = name.c_str();
    const bool old = role < kNewIndex;
    bool created = false;
    int fd = -1;
    if (old) {
      fd = ::openat(folder_, path, kFlags);
    } else if (mode == FloorMode::kConvert) {
      // With O_EXCL this open succeeds only by creating the file, which is how created is known;
      // on EEXIST the second open takes the existing file, to be emptied below.
      fd = ::openat(folder_, path, kFlags | O_NOFOLLOW | O_CREAT | O_EXCL, 0666);
      created = fd >= 0;
      if (fd < 0 && errno == EEXIST) fd = ::openat(folder_, path, kFlags | O_NOFOLLOW);
    } else if (mode == FloorMode::kCheck) {
      fd = ::openat(folder_, path, kFlags | O_NOFOLLOW);
    } else {
      // The access mode is a value, not a flag to add: O_RDONLY is 0 on Linux, so O_RDWR has to be
      // cleared or the file would still be opened for writing.
      fd = ::openat(folder_, path, (kFlags & ~O_RDWR) | O_RDONLY | O_NOFOLLOW);
    }
    if (fd < 0) Fail("open " + name);
    // Stored before the checks that follow, so that the destructor closes it if one of them
    // throws.
    fds_[role] = fd;
    struct stat st;
    if (::fstat(fd, &st) != 0) Fail("fstat");
    if (!old && mode == FloorMode::kVerify) return;  // read only: no lock
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) Fail("flock");
    // The zeroed l_start and l_len cover the whole file however far it grows, and F_OFD_SETLK
    // requires l_pid to be 0.
    struct flock lock;
    std::memset(&lock, 0, sizeof lock);
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (::fcntl(fd, F_OFD_SETLK, &lock) != 0) Fail("fcntl");
    // Emptied only once both locks are held, so that a file locked by another process keeps its
    // contents.
    if (!old && !created && mode == FloorMode::kConvert && ::ftruncate(fd, 0) != 0) {
      Fail("ftruncate");
    }
  }

  void ListFolder() {
    // closedir also closes the descriptor given to fdopendir, so the listing gets its own and
    // folder_ stays open for the later openat calls.
    const int fd = ::openat(folder_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) Fail("open folder's entries");
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) Fail("fdopendir");
    while (::readdir(dir) != nullptr) {
    }
    ::closedir(dir);
  }

  void Read(FloorFile role, void* buffer, std::uint64_t count, std::uint64_t offset) {
    Check(::pread(fds_[role], buffer, count, static_cast<off_t>(offset)), count, "pread",
          "short read");
  }

  void Write(FloorFile role, const void* buffer, std::uint64_t count, std::uint64_t offset) {
    Check(::pwrite(fds_[role], buffer, count, static_cast<off_t>(offset)), count, "pwrite",
          "short write");
  }

  std::uint64_t Size(FloorFile role) {
    // This moves the descriptor's file position, which pread and pwrite neither use nor change.
    off_t end = ::lseek(fds_[role], 0, SEEK_END);
    if (end < 0) Fail("lseek");
    return static_cast<std::uint64_t>(end);
  }

  // The conversion hands its new files and their folder to the device.
  void CloseAll(FloorMode mode) {
    const bool flush = mode == FloorMode::kConvert;
    for (std::size_t role = 0; role < kFloorFiles; ++role) {
      if (flush && role >= kNewIndex && ::fdatasync(fds_[role]) != 0) Fail("fdatasync");
      int fd = fds_[role];
      // Cleared before the close, so that the destructor does not close the same number again if
      // this one fails.
      fds_[role] = -1;
      if (::close(fd) != 0) Fail("close");
    }
    // Flushing a file does not cover its entry in the folder, so the folder is flushed too, after
    // the files.
    if (flush && ::fsync(folder_) != 0) Fail("fsync folder");
    ::close(std::exchange(folder_, -1));
  }

 private:
  std::string base_;
  int folder_ = -1;
  std::array<int, kFloorFiles> fds_;
};

}  // namespace

void DirectFloorRun(const CollectionPlan& plan, const std::string& folder, const std::string& base,
                    FloorMode mode) {
  DirectFiles files(folder, base);
  FloorRunOn(files, plan, mode);
}

}  // namespace zelvo::bench
