// The OS layer on POSIX.  Each method is one system call, made again only
// when a signal interrupted it before it did anything (never a close), but
// where os.h says what a method needs besides (Lock's two locks, Remove's
// look first); a failure becomes the Windows code of the same meaning in
// PosixError, the one place that reads errno.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "storage/errors.h"
#include "storage/os.h"
#include "storage/os_posix_records.h"
#include "storage/path.h"

namespace zelvo {
namespace {

// What the errno of a call that just failed means to the user, as the
// Windows code of the same meaning: of any call, and of an open, where
// EINVAL is a name the file system cannot hold.  A failure that left errno
// 0 is still a failure: a general one.
struct PosixError {
  PosixError() : err(errno) {}  // the one read of errno
  explicit PosixError(int e) : err(e) {}

  std::int32_t Code() const {
    switch (err) {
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
      default: return io::kGeneralFailure;  // 0 among them
    }
  }
  std::int32_t OpenCode() const { return err == EINVAL ? io::kInvalidName : Code(); }

  int err;
};

// The outcome of one call: succeeded, or failed with its error.
struct Outcome {
  bool failed = false;
  PosixError error{0};

  bool Is(int err) const { return failed && error.err == err; }
  std::int32_t Code() const { return failed ? error.Code() : 0; }
  std::int32_t OpenCode() const { return failed ? error.OpenCode() : 0; }
};

// Runs call until a signal no longer interrupts it.
template <typename Call>
Outcome Robust(Call call) {
  while (true) {
    if (call() >= 0) return Outcome{};
    Outcome outcome{true, PosixError()};
    if (outcome.error.err != EINTR) return outcome;
  }
}

// Runs call once, as a close must be run: the descriptor is released even
// when close is interrupted, and a retry could close one opened since.
template <typename Call>
Outcome Once(Call call) {
  if (call() >= 0) return Outcome{};
  return Outcome{true, PosixError()};
}

int OpenFlags(OpenMode mode, Links links) {
  // O_NONBLOCK: a FIFO or a device must not hold us up before the record
  // file sees what it is; on a plain file it changes nothing.
  int flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  if (links == Links::kRefuse) flags |= O_NOFOLLOW;
  switch (mode) {
    case OpenMode::kExisting:
    case OpenMode::kProbeNew: return flags | O_RDWR;
    case OpenMode::kNew: return flags | O_RDWR | O_CREAT | O_EXCL;
    case OpenMode::kRead: return flags | O_RDONLY;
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

int Fd(FileHandle file) { return static_cast<int>(file); }

// Where a call reaches path: through a held folder its last component,
// else the path as it stands, from the working folder.
struct Place {
  int at;
  std::string name;
};

Place PlaceOf(FileHandle folder, const std::string& path) {
  if (folder == kNoFolder) return Place{AT_FDCWD, path};
  return Place{Fd(folder), BareFileName(path)};
}

// The entries of path's folder, or of folder when it is held, to be read.
// nullptr on failure, errno telling why.
DIR* OpenEntries(FileHandle folder, const std::string& path) {
  if (folder == kNoFolder) return ::opendir(FolderToOpen(path).c_str());
  // The held handle may be one to pass through only; its entries are read
  // through a descriptor of their own, which also keeps its offset apart.
  const int fd = ::openat(Fd(folder), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    const int err = errno;
    ::close(fd);
    errno = err;
  }
  return dir;
}

// A held folder that has been removed: no name links to it any more.
bool FolderRemoved(FileHandle folder) {
  struct stat st;
  return !Robust([&] { return ::fstat(Fd(folder), &st); }).failed && st.st_nlink == 0;
}

bool IsFolder(const std::string& path) {
  struct stat st;
  return !Robust([&] { return ::stat(path.c_str(), &st); }).failed && S_ISDIR(st.st_mode);
}

// Why a plain file may not be opened for writing: marked read-only (no
// write permission bit, which binds root too), or another user's; kNone
// for anything else (no such file: its folder forbids creating it).
// follow: through links.
OpenRefusal WhyDenied(const Place& place, bool follow) {
  struct stat st;
  Outcome looked = Robust([&] {
    return ::fstatat(place.at, place.name.c_str(), &st, follow ? 0 : AT_SYMLINK_NOFOLLOW);
  });
  if (looked.failed || !S_ISREG(st.st_mode)) return OpenRefusal::kNone;
  if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return OpenRefusal::kReadOnlyMark;
  if (st.st_uid != ::geteuid()) return OpenRefusal::kOtherOwner;
  return OpenRefusal::kNone;
}

// The files of a name's folder whose names equal it but for ASCII case.
struct CaseMatch {
  std::string path;        // the one such file's path, or ""
  bool ambiguous = false;  // more than one: none is taken
};

CaseMatch FindIgnoringCase(FileHandle folder, const std::string& name) {
  CaseMatch match;
  DIR* dir = OpenEntries(folder, name);
  if (dir == nullptr) return match;
  std::string leaf = BareFileName(name), found;
  while (const dirent* entry = ::readdir(dir)) {
    if (!EqualIgnoringAsciiCase(entry->d_name, leaf)) continue;
    match.ambiguous = !found.empty();
    found = entry->d_name;
    if (match.ambiguous) break;  // open none of them
  }
  ::closedir(dir);
  if (!found.empty() && !match.ambiguous) match.path = JoinPath(PathFolder(name), found);
  return match;
}

class PosixLayer final : public OsLayer {
 public:
  // Read-only, to read the entries and to flush them; a folder that may
  // only be passed through is held for that (O_PATH), its names reached,
  // its entries refused when looked at.
  std::int32_t OpenFolder(const std::string& path, FileHandle* folder) override {
    const char* name = path.empty() ? "." : path.c_str();
    int fd = -1;
    Outcome opened =
        Robust([&] { return fd = ::open(name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY); });
    if (opened.Is(EACCES)) {
      opened = Robust([&] { return fd = ::open(name, O_PATH | O_DIRECTORY | O_CLOEXEC); });
    }
    if (opened.Is(ENOENT) || opened.Is(ENOTDIR)) return io::kPathNotFound;
    if (opened.failed) return opened.OpenCode();
    *folder = fd;
    return 0;
  }

  std::int32_t Open(FileHandle folder, const std::string& path, OpenMode mode, Links links,
                    std::uint32_t permissions, FileHandle* file, bool* created,
                    OpenRefusal* why) override {
    *created = false;
    const Place place = PlaceOf(folder, path);
    int fd = -1;
    const auto bits = static_cast<mode_t>(permissions & 0777);
    Outcome opened = Robust(
        [&] { return fd = ::openat(place.at, place.name.c_str(), OpenFlags(mode, links), bits); });
    if (mode == OpenMode::kNew) {
      *created = !opened.failed;
      // A name that exists, a link included, is opened only if it is no
      // link: a new file is never written through one.
      if (opened.Is(EEXIST)) {
        opened = Robust([&] {
          return fd = ::openat(place.at, place.name.c_str(), OpenFlags(OpenMode::kProbeNew, links));
        });
      }
    }
    if (mode == OpenMode::kExisting && opened.Is(ENOENT)) {
      // Only a name that the open did not find is looked for in another case.
      CaseMatch other = FindIgnoringCase(folder, path);
      if (other.ambiguous) *why = OpenRefusal::kAmbiguousCase;
      if (!other.path.empty()) {
        const Place found = PlaceOf(folder, other.path);
        opened = Robust(
            [&] { return fd = ::openat(found.at, found.name.c_str(), OpenFlags(mode, links)); });
      }
    }
    if (mode == OpenMode::kProbeNew && opened.Is(ENOENT)) {
      return ProbeCreation(folder, path, file, created);
    }
    const bool follows = links == Links::kFollow;
    if (opened.Is(ELOOP) && !follows) *why = OpenRefusal::kLink;
    if (opened.Is(EISDIR) || opened.Is(ENXIO) || opened.Is(ENODEV)) *why = OpenRefusal::kNotRegular;
    // Without permission to write it, a file marked read-only is refused for
    // its mark, as root's open is: the advice is the same; a file of another
    // user, for its owner.
    if (opened.Is(EACCES) && mode != OpenMode::kRead) *why = WhyDenied(place, follows);
    // A held folder is there, whatever its path names now, unless it was
    // removed.
    if (opened.Is(ENOENT) &&
        (folder == kNoFolder ? !IsFolder(FolderToOpen(path)) : FolderRemoved(folder))) {
      return io::kPathNotFound;
    }
    if (opened.failed) return opened.OpenCode();
    *file = fd;
    return 0;
  }

  std::int32_t Lock(FileHandle file) override {
    // flock first: where it stands for a byte-range lock (NFS), the OFD
    // lock after it fails against it, ours.
    Outcome whole = Robust([&] { return ::flock(Fd(file), LOCK_EX | LOCK_NB); });
    if (whole.Is(EWOULDBLOCK)) return io::kSharingViolation;
    if (whole.failed) return whole.Code();
    struct flock lock;
    std::memset(&lock, 0, sizeof lock);
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;  // to the end, however far the file grows
    Outcome range = Robust([&] { return ::fcntl(Fd(file), F_OFD_SETLK, &lock); });
    if (range.Is(EAGAIN) || range.Is(EACCES)) {
      // The flock lock keeps every locking program out where it is a
      // byte-range lock itself; elsewhere another handle holds the range.
      // The handle's close releases the flock lock.
      return FlockIsByteRange(file) ? 0 : io::kSharingViolation;
    }
    return range.Code();
  }

  std::int32_t Truncate(FileHandle file, std::uint64_t size) override {
    return Robust([&] { return ::ftruncate(Fd(file), static_cast<off_t>(size)); }).Code();
  }

  std::int32_t GiveFile(FileHandle file, std::uint64_t owner, std::uint64_t group) override {
    return Robust([&] {
             return ::fchown(Fd(file), static_cast<uid_t>(owner), static_cast<gid_t>(group));
           })
        .Code();
  }

  std::int32_t SetPermissions(FileHandle file, std::uint32_t permissions) override {
    return Robust([&] { return ::fchmod(Fd(file), static_cast<mode_t>(permissions & 0777)); })
        .Code();
  }

  // The transfers and the size are asked once for every record: inline,
  // in os_posix_records.h, which the record operations call directly.
  std::int32_t ReadAt(FileHandle file, void* buffer, std::size_t count, std::uint64_t offset,
                      std::size_t* done) override {
    return posix_records::ReadAt(file, buffer, count, offset, done);
  }

  std::int32_t WriteAt(FileHandle file, const void* buffer, std::size_t count, std::uint64_t offset,
                       std::size_t* done) override {
    return posix_records::WriteAt(file, buffer, count, offset, done);
  }

  std::int32_t Sync(FileHandle file) override {
    return Robust([&] { return ::fdatasync(Fd(file)); }).Code();
  }

  std::int32_t Stat(FileHandle file, FileInfo* info) override {
    struct stat st;
    Outcome looked = Robust([&] { return ::fstat(Fd(file), &st); });
    if (looked.failed) return looked.Code();
    info->size = static_cast<std::uint64_t>(st.st_size);
    info->kind = KindOf(st.st_mode);
    info->links = static_cast<std::uint64_t>(st.st_nlink);
    info->writable_mark = (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
    info->id = IdOf(st);
    info->access =
        FileAccess{true, static_cast<std::uint32_t>(st.st_mode & 0777),
                   static_cast<std::uint64_t>(st.st_uid), static_cast<std::uint64_t>(st.st_gid)};
    return 0;
  }

  std::int32_t Size(FileHandle file, std::uint64_t* size) override {
    return posix_records::Size(file, size);
  }

  std::int32_t Close(FileHandle file) override {
    Outcome closed = Once([&] { return ::close(Fd(file)); });
    return closed.Is(EINTR) ? 0 : closed.Code();
  }

  std::int32_t Remove(FileHandle folder, const std::string& path, const FileId& id) override {
    const Place place = PlaceOf(folder, path);
    struct stat st;
    Outcome looked =
        Robust([&] { return ::fstatat(place.at, place.name.c_str(), &st, AT_SYMLINK_NOFOLLOW); });
    if (looked.failed) return looked.Code();
    if (!IdOf(st).SameFileAs(id)) return io::kFileNotFound;  // not the file we made
    return Robust([&] { return ::unlinkat(place.at, place.name.c_str(), 0); }).Code();
  }

  std::int32_t KindOfName(const std::string& path, FileKind* kind) override {
    struct stat st;
    Outcome looked = Robust([&] { return ::stat(path.c_str(), &st); });
    if (!looked.failed) *kind = KindOf(st.st_mode);
    return looked.Code();
  }

  std::int32_t NamesInAnyCase(FileHandle folder, const std::vector<std::string>& paths,
                              std::vector<std::string>* names) override {
    if (paths.empty()) return 0;
    DIR* dir = nullptr;
    Outcome opened = Robust([&] {
      dir = OpenEntries(folder, paths.front());
      return dir == nullptr ? -1 : 0;
    });
    if (opened.failed) return opened.Code();
    std::vector<std::string> leaves;
    leaves.reserve(paths.size());
    for (const std::string& path : paths) leaves.push_back(BareFileName(path));
    while (const dirent* entry = ::readdir(dir)) {
      for (const std::string& leaf : leaves) {
        if (EqualIgnoringAsciiCase(entry->d_name, leaf)) {
          names->push_back(JoinPath(PathFolder(paths.front()), entry->d_name));
          break;
        }
      }
    }
    ::closedir(dir);
    return 0;
  }

  std::int32_t SyncFolderOf(FileHandle folder, const std::string& path) override {
    if (folder != kNoFolder) return Robust([&] { return ::fsync(Fd(folder)); }).Code();
    int fd = -1;
    const std::string name = FolderToOpen(path);
    Outcome opened =
        Robust([&] { return fd = ::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    if (opened.failed) return opened.Code();
    Outcome synced = Robust([&] { return ::fsync(fd); });
    Outcome closed = Once([&] { return ::close(fd); });
    if (synced.failed) return synced.Code();
    return closed.Is(EINTR) ? 0 : closed.Code();
  }

 private:
  static FileId IdOf(const struct stat& st) {
    return FileId{true, static_cast<std::uint64_t>(st.st_dev),
                  static_cast<std::uint64_t>(st.st_ino)};
  }

  // NFS carries flock out as a lock of the whole byte range; no other file
  // system of Linux does.
  static bool FlockIsByteRange(FileHandle file) {
    constexpr long kNfsSuperMagic = 0x6969;  // NFS_SUPER_MAGIC of <linux/magic.h>
    struct statfs about;
    Outcome looked = Robust([&] { return ::fstatfs(Fd(file), &about); });
    return !looked.failed && static_cast<long>(about.f_type) == kNfsSuperMagic;
  }

  // A probe of a free name: the creation would fail where the folder
  // forbids it (judged by the effective ids, as the open would be);
  // otherwise the folder's descriptor stands in for the file.
  static std::int32_t ProbeCreation(FileHandle held, const std::string& path, FileHandle* file,
                                    bool* created) {
    // The folder itself: "." in the held folder, or the path's folder part.
    const Place folder =
        held == kNoFolder ? Place{AT_FDCWD, FolderToOpen(path)} : Place{Fd(held), "."};
    Outcome allowed = Robust(
        [&] { return ::faccessat(folder.at, folder.name.c_str(), W_OK | X_OK, AT_EACCESS); });
    if (allowed.Is(ENOENT) || allowed.Is(ENOTDIR)) return io::kPathNotFound;
    if (allowed.failed) return allowed.OpenCode();
    int fd = -1;
    Outcome opened = Robust([&] {
      return fd = ::openat(folder.at, folder.name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    });
    if (opened.failed) return opened.OpenCode();
    *file = fd;
    *created = true;
    return 0;
  }
};

}  // namespace

bool FillClosedStandardStreams() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (!Robust([&] { return ::fcntl(fd, F_GETFD); }).Is(EBADF)) continue;
    // The lowest free descriptor is this one: those below it are open.
    // Never O_CLOEXEC: a program it starts gets it as its own stream.
    int null = -1;
    const Outcome opened = Robust([&] { return null = ::open("/dev/null", O_RDWR | O_NOCTTY); });
    if (opened.failed) return false;
    if (null != fd) {
      Once([&] { return ::close(null); });  // not ours to keep
      return false;
    }
  }
  return true;
}

bool HasRoomFor(std::size_t bytes) {
  // Reserved, never touched or committed: only the address space is asked.
  void* room =
      ::mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (room == MAP_FAILED) return false;
  ::munmap(room, bytes);
  return true;
}

namespace {

// Constant-initialised, so that it is there before anything runs and no call
// of the layer pays for a first-use check.
constinit PosixLayer platform_layer;

}  // namespace

constinit OsLayer* os_internal::current_layer = &platform_layer;

namespace posix_records {
namespace {

// After a first call that failed: the call made again while a signal
// interrupts it, its result in *result, or the code of its failure.
template <typename Call, typename Result>
std::int32_t Retried(Call call, Result* result) {
  PosixError first;
  if (first.err != EINTR) return first.Code();
  decltype(call()) value = -1;
  Outcome again = Robust([&] { return value = call(); });
  if (again.failed) return again.Code();
  *result = static_cast<Result>(value);
  return 0;
}

}  // namespace

OsLayer* const kLayer = &platform_layer;

std::int32_t ReadAtFailed(FileHandle file, void* buffer, std::size_t count, std::uint64_t offset,
                          std::size_t* done) {
  return Retried([&] { return ::pread(Fd(file), buffer, count, static_cast<off_t>(offset)); },
                 done);
}

std::int32_t WriteAtFailed(FileHandle file, const void* buffer, std::size_t count,
                           std::uint64_t offset, std::size_t* done) {
  return Retried([&] { return ::pwrite(Fd(file), buffer, count, static_cast<off_t>(offset)); },
                 done);
}

std::int32_t SizeFailed(FileHandle file, std::uint64_t* size) {
  if (PosixError().err == EINVAL) {
    // No end to seek to: the size that the layer's Stat tells.
    FileInfo info;
    if (const std::int32_t code = platform_layer.Stat(file, &info); code != 0) return code;
    *size = info.size;
    return 0;
  }
  return Retried([&] { return ::lseek(Fd(file), 0, SEEK_END); }, size);
}

}  // namespace posix_records

OsLayer& PlatformOsLayer() { return platform_layer; }

}  // namespace zelvo
