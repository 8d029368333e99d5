// The OS layer on POSIX.  Every call here is one system call, made once.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "storage/os.h"

namespace zelvo {
namespace {

class PosixLayer final : public OsLayer {
 public:
  int Open(const std::string& path, OpenMode mode, int* fd) override {
    // O_NONBLOCK: a FIFO or a device must not hold us up before the record
    // file sees what it is; on a plain file it changes nothing.
    int flags = O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    if (mode == OpenMode::kExistingNoLink) flags |= O_NOFOLLOW;
    if (mode == OpenMode::kNew) flags |= O_CREAT | O_EXCL;
    int result = ::open(path.c_str(), flags, 0666);
    if (result < 0) return errno;
    *fd = result;
    return 0;
  }

  int LockWhole(int fd) override {
    struct flock lock;
    std::memset(&lock, 0, sizeof lock);
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;  // to the end, however far the file grows
    return ::fcntl(fd, F_OFD_SETLK, &lock) < 0 ? errno : 0;
  }

  int Truncate(int fd, std::uint64_t size) override {
    return ::ftruncate(fd, static_cast<off_t>(size)) < 0 ? errno : 0;
  }

  int ReadAt(int fd, void* buffer, std::size_t count, std::uint64_t offset,
             std::size_t* done) override {
    ssize_t result = ::pread(fd, buffer, count, static_cast<off_t>(offset));
    if (result < 0) return errno;
    *done = static_cast<std::size_t>(result);
    return 0;
  }

  int WriteAt(int fd, const void* buffer, std::size_t count, std::uint64_t offset,
              std::size_t* done) override {
    ssize_t result = ::pwrite(fd, buffer, count, static_cast<off_t>(offset));
    if (result < 0) return errno;
    *done = static_cast<std::size_t>(result);
    return 0;
  }

  int Sync(int fd) override { return ::fdatasync(fd) < 0 ? errno : 0; }

  int Stat(int fd, FileInfo* info) override {
    struct stat st;
    if (::fstat(fd, &st) < 0) return errno;
    Fill(st, info);
    return 0;
  }

  int Close(int fd) override { return ::close(fd) < 0 ? errno : 0; }

  int OpenFolder(const std::string& path, int* fd) override {
    int result = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (result < 0) return errno;
    *fd = result;
    return 0;
  }

  int CanCreateIn(const std::string& folder) override {
    return ::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) < 0 ? errno : 0;
  }

  int StatPath(const std::string& path, FileInfo* info) override {
    struct stat st;
    if (::stat(path.c_str(), &st) < 0) return errno;
    Fill(st, info);
    return 0;
  }

  int ListFolder(const std::string& path, std::vector<std::string>* names) override {
    DIR* dir = ::opendir(path.c_str());
    if (dir == nullptr) return errno;
    names->clear();
    while (const dirent* entry = ::readdir(dir)) {
      std::string name = entry->d_name;
      if (name != "." && name != "..") names->push_back(std::move(name));
    }
    ::closedir(dir);
    return 0;
  }

 private:
  static void Fill(const struct stat& st, FileInfo* info) {
    info->size = static_cast<std::uint64_t>(st.st_size);
    info->writable_mark = (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
    info->is_folder = S_ISDIR(st.st_mode);
    info->is_regular = S_ISREG(st.st_mode);
    info->links = static_cast<std::uint64_t>(st.st_nlink);
  }
};

OsLayer* current_layer = nullptr;

}  // namespace

OsLayer& PosixOsLayer() {
  static PosixLayer layer;
  return layer;
}

OsLayer& Os() { return current_layer != nullptr ? *current_layer : PosixOsLayer(); }

ScopedOsLayer::ScopedOsLayer(OsLayer& layer) : previous_(current_layer) { current_layer = &layer; }

ScopedOsLayer::~ScopedOsLayer() { current_layer = previous_; }

}  // namespace zelvo
