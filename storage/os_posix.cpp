// The OS layer on POSIX.  Each method is one system call, made again only
// when a signal interrupted it before it did anything (never a close); its
// failure becomes the Windows code of the same meaning in PosixError, the
// one place that reads errno.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "storage/errors.h"
#include "storage/os.h"
#include "storage/path.h"

namespace zelvo {
namespace {

// What an errno means to the user, as the Windows code of the same meaning:
// of any call, and of an open, where EINVAL is a name the file system
// cannot hold.
std::int32_t PosixError(int err) {
  switch (err) {
    case 0: return 0;
    case ENOENT: return io::kFileNotFound;
    case ENOTDIR: return io::kPathNotFound;
    case EMFILE:
    case ENFILE: return io::kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ELOOP:
    case ENXIO:  // a socket, or a device without its driver
    case ENODEV: return io::kAccessDenied;
    case EROFS: return io::kWriteProtected;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return io::kDiskFull;
    case ENAMETOOLONG: return io::kNameTooLong;
    case EIO: return io::kDeviceError;
    default: return io::kGeneralFailure;
  }
}

std::int32_t PosixOpenError(int err) {
  return err == EINVAL ? io::kInvalidName : PosixError(err);
}

// Runs call until a signal no longer interrupts it; its errno, 0 on success.
template <typename Call>
int Robust(Call call) {
  int err;
  do {
    err = call() < 0 ? errno : 0;
  } while (err == EINTR);
  return err;
}

int OpenFlags(OpenMode mode) {
  // O_NONBLOCK: a FIFO or a device must not hold us up before the record
  // file sees what it is; on a plain file it changes nothing.
  int flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  switch (mode) {
    case OpenMode::kExisting: return flags | O_RDWR;
    case OpenMode::kNew: return flags | O_RDWR | O_CREAT | O_EXCL;
    case OpenMode::kProbeNew: return flags | O_RDWR | O_NOFOLLOW;
    case OpenMode::kReadOnly: return flags | O_RDONLY | O_NOFOLLOW;
    case OpenMode::kLookAt: return flags | O_RDONLY;
  }
  return flags;
}

FileKind KindOf(mode_t mode) {
  if (S_ISREG(mode)) return FileKind::kRegular;
  if (S_ISDIR(mode)) return FileKind::kFolder;
  if (S_ISFIFO(mode)) return FileKind::kFifo;
  if (S_ISSOCK(mode)) return FileKind::kSocket;
  if (S_ISCHR(mode)) return FileKind::kCharDevice;
  if (S_ISBLK(mode)) return FileKind::kBlockDevice;
  return FileKind::kOther;
}

bool IsFolder(const std::string& path) {
  struct stat st;
  return Robust([&] { return ::stat(path.c_str(), &st); }) == 0 && S_ISDIR(st.st_mode);
}

// The name of the one file in the name's folder that equals it but for ASCII
// case, or "" when there is none or more than one.
std::string FindIgnoringCase(const std::string& name) {
  DIR* dir = ::opendir(FolderToOpen(name).c_str());
  if (dir == nullptr) return "";
  std::string leaf = PathFileName(name), found;
  bool ambiguous = false;
  while (const dirent* entry = ::readdir(dir)) {
    if (!EqualIgnoringAsciiCase(entry->d_name, leaf)) continue;
    ambiguous = !found.empty();
    found = entry->d_name;
    if (ambiguous) break;  // open none of them
  }
  ::closedir(dir);
  if (found.empty() || ambiguous) return "";
  return JoinPath(PathFolder(name), found);
}

class PosixLayer final : public OsLayer {
 public:
  std::int32_t Open(const std::string& path, OpenMode mode, FileHandle* file, bool* created,
                    OpenFailure* why) override {
    *created = false;
    int fd = -1;
    int err = Robust([&] { return fd = ::open(path.c_str(), OpenFlags(mode), 0666); });
    if (mode == OpenMode::kNew) {
      *created = err == 0;
      // A name that exists, a link included, is opened only if it is no
      // link: a new file is never written through one.
      if (err == EEXIST) {
        err = Robust([&] { return fd = ::open(path.c_str(), OpenFlags(OpenMode::kProbeNew)); });
      }
    }
    if (mode == OpenMode::kExisting && err == ENOENT) {
      // Only a name that the open did not find is looked for in another case.
      std::string other = FindIgnoringCase(path);
      if (!other.empty()) err = Robust([&] { return fd = ::open(other.c_str(), OpenFlags(mode)); });
    }
    if (mode == OpenMode::kProbeNew && err == ENOENT) return ProbeCreation(path, file, created);
    if (err == ELOOP && mode != OpenMode::kExisting && mode != OpenMode::kLookAt) {
      *why = OpenFailure::kLink;
    }
    if (err == EISDIR || err == ENXIO || err == ENODEV) *why = OpenFailure::kNotRegular;
    if (err == ENOENT && !IsFolder(FolderToOpen(path))) return io::kPathNotFound;
    if (err != 0) return PosixOpenError(err);
    *file = fd;
    return 0;
  }

  std::int32_t Lock(FileHandle file) override {
    struct flock lock;
    std::memset(&lock, 0, sizeof lock);
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;  // to the end, however far the file grows
    int err = Robust([&] { return ::fcntl(Fd(file), F_OFD_SETLK, &lock); });
    if (err == EAGAIN || err == EACCES) return io::kSharingViolation;
    return PosixError(err);
  }

  std::int32_t Truncate(FileHandle file, std::uint64_t size) override {
    return PosixError(Robust([&] { return ::ftruncate(Fd(file), static_cast<off_t>(size)); }));
  }

  std::int32_t ReadAt(FileHandle file, void* buffer, std::size_t count, std::uint64_t offset,
                      std::size_t* done) override {
    ssize_t result = -1;
    int err = Robust([&] {
      return result = ::pread(Fd(file), buffer, count, static_cast<off_t>(offset));
    });
    if (err == 0) *done = static_cast<std::size_t>(result);
    return PosixError(err);
  }

  std::int32_t WriteAt(FileHandle file, const void* buffer, std::size_t count,
                       std::uint64_t offset, std::size_t* done) override {
    ssize_t result = -1;
    int err = Robust([&] {
      return result = ::pwrite(Fd(file), buffer, count, static_cast<off_t>(offset));
    });
    if (err == 0) *done = static_cast<std::size_t>(result);
    return PosixError(err);
  }

  std::int32_t Sync(FileHandle file) override {
    return PosixError(Robust([&] { return ::fdatasync(Fd(file)); }));
  }

  std::int32_t Stat(FileHandle file, FileInfo* info) override {
    struct stat st;
    int err = Robust([&] { return ::fstat(Fd(file), &st); });
    if (err != 0) return PosixError(err);
    info->size = static_cast<std::uint64_t>(st.st_size);
    info->kind = KindOf(st.st_mode);
    info->links = static_cast<std::uint64_t>(st.st_nlink);
    info->writable_mark = (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
    return 0;
  }

  std::int32_t Size(FileHandle file, std::uint64_t* size) override {
    struct stat st;
    int err = Robust([&] { return ::fstat(Fd(file), &st); });
    if (err == 0) *size = static_cast<std::uint64_t>(st.st_size);
    return PosixError(err);
  }

  std::int32_t Close(FileHandle file) override {
    // Never retried: the descriptor is released even when close is
    // interrupted, and a retry could close a descriptor opened since.
    int err = ::close(Fd(file)) < 0 ? errno : 0;
    return err == EINTR ? 0 : PosixError(err);
  }

  std::int32_t SyncFolderOf(const std::string& path) override {
    int fd = -1;
    std::string folder = FolderToOpen(path);
    int err = Robust([&] { return fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    if (err != 0) return PosixError(err);
    err = Robust([&] { return ::fsync(fd); });
    int close_err = ::close(fd) < 0 ? errno : 0;  // not retried, as above
    if (err == 0 && close_err != EINTR) err = close_err;
    return PosixError(err);
  }

 private:
  static int Fd(FileHandle file) { return static_cast<int>(file); }

  // A probe of a free name: the creation would fail where the folder
  // forbids it (judged by the effective ids, as the open would be);
  // otherwise the folder's descriptor stands in for the file.
  static std::int32_t ProbeCreation(const std::string& path, FileHandle* file, bool* created) {
    std::string folder = FolderToOpen(path);
    int err = Robust([&] { return ::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS); });
    if (err == ENOENT || err == ENOTDIR) return io::kPathNotFound;
    if (err != 0) return PosixOpenError(err);
    int fd = -1;
    err = Robust([&] { return fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    if (err != 0) return PosixOpenError(err);
    *file = fd;
    *created = true;
    return 0;
  }
};

}  // namespace

bool FillClosedStandardStreams() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free descriptor is this one: those below it are open.
    // Never O_CLOEXEC: a program it starts gets it as its own stream.
    int null = -1;
    do {
      null = ::open("/dev/null", O_RDWR | O_NOCTTY);
    } while (null < 0 && errno == EINTR);
    if (null != fd) {
      if (null >= 0) ::close(null);  // not ours to keep; never retried
      return false;
    }
  }
  return true;
}

OsLayer& PlatformOsLayer() {
  static PosixLayer layer;
  return layer;
}

}  // namespace zelvo
