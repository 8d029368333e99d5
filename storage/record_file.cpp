#include "storage/record_file.h"

#include <cerrno>
#include <utility>
#include <vector>

#include "storage/errors.h"
#include "storage/os.h"
#include "storage/path.h"

namespace zelvo {

thread_local std::int32_t PendingIoError = 0;

namespace {

using io::kAccessDenied;
using io::kNegativeSeek;
using io::kNotNamed;
using io::kNotOpen;
using io::kReadBeyondEnd;
using io::kSharingViolation;
using io::kShortWrite;

void Fail(std::int32_t code) { PendingIoError = code; }

// Retries a call that the OS interrupted before it did anything.
template <typename Call>
int Robust(Call call) {
  int err;
  do {
    err = call();
  } while (err == EINTR);
  return err;
}

bool FolderExists(const std::string& name) {
  FileInfo info;
  int err = Robust([&] { return Os().StatPath(FolderToOpen(name), &info); });
  return err == 0 && info.is_folder;
}

// The name of the one file in the name's folder that equals it but for ASCII
// case, or "" when there is none or more than one.
std::string FindIgnoringCase(const std::string& name) {
  std::string leaf = PathFileName(name);
  std::vector<std::string> entries;
  if (Robust([&] { return Os().ListFolder(FolderToOpen(name), &entries); }) != 0) return "";
  std::string found;
  for (const std::string& entry : entries) {
    if (!EqualIgnoringAsciiCase(entry, leaf)) continue;
    if (!found.empty()) return "";  // ambiguous: open none of them
    found = entry;
  }
  if (found.empty()) return "";
  return JoinPath(PathFolder(name), found);
}

}  // namespace

std::int32_t IoCodeOfFailure(int err) {
  switch (err) {
    case ENOENT: return io::kFileNotFound;
    case ENOTDIR: return io::kPathNotFound;
    case EMFILE:
    case ENFILE: return io::kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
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

std::int32_t IoCodeOfOpenFailure(int err, bool folder_exists) {
  if (err == ENOENT && !folder_exists) return io::kPathNotFound;
  if (err == EINVAL) return io::kInvalidName;  // a name the file system cannot hold
  return IoCodeOfFailure(err);
}

class RecordFileAccess {
 public:
  enum class Kind { kOld, kNew, kProbe };

  static void Fail(RecordFile& file, std::int32_t code, OpenRefusal why = OpenRefusal::kNone) {
    PendingIoError = code;
    file.last_error_ = code;
    if (why != OpenRefusal::kNone) file.refusal_ = why;
  }

  // Opens path into file as kind says; on failure returns the I/O error
  // code, sets *why when the refusal is the record file's own, and leaves no
  // descriptor behind.  *missing tells whether the open itself found no file
  // of that name.
  static std::int32_t OpenPath(RecordFile& file, const std::string& path, Kind kind,
                               bool* missing, OpenRefusal* why) {
    int fd = -1;
    bool created = false;
    int err = 0;
    if (kind == Kind::kOld) {
      err = Robust([&] { return Os().Open(path, OpenMode::kExisting, &fd); });
    } else {
      if (kind == Kind::kNew) {
        err = Robust([&] { return Os().Open(path, OpenMode::kNew, &fd); });
        created = err == 0;
      }
      // A name that exists, a link included, is opened only if it is no
      // link: a new file is never written through one.
      if (kind == Kind::kProbe || err == EEXIST) {
        err = Robust([&] { return Os().Open(path, OpenMode::kExistingNoLink, &fd); });
      }
      if (err == ELOOP) {
        *why = OpenRefusal::kLink;
        return kAccessDenied;
      }
      if (kind == Kind::kProbe && err == ENOENT) return ProbeCreation(file, path);
    }
    *missing = err == ENOENT;
    if (err == EISDIR || err == ENXIO || err == ENODEV) *why = OpenRefusal::kNotRegular;
    if (err != 0) {
      return IoCodeOfOpenFailure(err, err != ENOENT || FolderExists(path));
    }
    std::int32_t code = 0;
    FileInfo info;
    err = Robust([&] { return Os().Stat(fd, &info); });
    if (err != 0) {
      code = IoCodeOfFailure(err);
    } else if (!info.is_regular) {
      *why = OpenRefusal::kNotRegular;
      code = kAccessDenied;
    } else if (kind != Kind::kOld && info.links > 1) {
      *why = OpenRefusal::kHardLinks;  // writing it would change the other names too
      code = kAccessDenied;
    } else if (!created && !info.writable_mark) {
      *why = OpenRefusal::kReadOnlyMark;  // binds root too
      code = kAccessDenied;
    } else {
      err = Robust([&] { return Os().LockWhole(fd); });
      if (err == EAGAIN || err == EACCES) {
        *why = OpenRefusal::kHeldElsewhere;
        code = kSharingViolation;
      } else if (err != 0) {
        code = IoCodeOfFailure(err);
      }
    }
    if (code != 0) {
      Os().Close(fd);  // not retried; the descriptor is gone either way
      return code;
    }
    Opened(file, fd, created);
    return 0;
  }

  // A probe of a free name: the creation would fail where the folder
  // forbids it; otherwise the folder's descriptor stands in for the file.
  static std::int32_t ProbeCreation(RecordFile& file, const std::string& path) {
    std::string folder = FolderToOpen(path);
    int err = Robust([&] { return Os().CanCreateIn(folder); });
    if (err == ENOENT || err == ENOTDIR) return IoCodeOfOpenFailure(err, false);
    if (err != 0) return IoCodeOfOpenFailure(err, true);
    int fd = -1;
    err = Robust([&] { return Os().OpenFolder(folder, &fd); });
    if (err != 0) return IoCodeOfOpenFailure(err, true);
    Opened(file, fd, true);
    return 0;
  }

  static void Opened(RecordFile& file, int fd, bool created) {
    file.fd_ = fd;
    file.state_ = RecordFile::State::kOpen;
    file.position_ = 0;
    file.created_ = created;
  }

  static void Open(RecordFile& file, std::uint32_t record_size, Kind kind) {
    if (file.state_ == RecordFile::State::kUnnamed) return Fail(file, kNotNamed);
    if (file.state_ == RecordFile::State::kOpen) CloseRecordFile(file);
    file.record_size_ = record_size;
    file.refusal_ = OpenRefusal::kNone;
    bool missing = false;
    OpenRefusal why = OpenRefusal::kNone;
    std::int32_t code = OpenPath(file, file.name_, kind, &missing, &why);
    // Only an old file's name that the open did not find is looked for in
    // another case; a failure after the open (a 2 from fstat, say) stands.
    if (missing && kind == Kind::kOld) {
      std::string other = FindIgnoringCase(file.name_);
      if (!other.empty()) {
        why = OpenRefusal::kNone;
        code = OpenPath(file, other, kind, &missing, &why);
      }
    }
    if (code != 0) Fail(file, code, why);
  }

  static void Empty(RecordFile& file) {
    if (file.state_ != RecordFile::State::kOpen) return Fail(file, kNotOpen);
    if (file.created_) return;  // empty since this open made it
    int err = Robust([&] { return Os().Truncate(file.fd_, 0); });
    if (err != 0) Fail(file, IoCodeOfFailure(err));
  }

  static void Flush(RecordFile& file) {
    if (file.state_ != RecordFile::State::kOpen) return Fail(file, kNotOpen);
    int err = Robust([&] { return Os().Sync(file.fd_); });
    if (err != 0) Fail(file, IoCodeOfFailure(err));
  }

  static void FlushFolder(const RecordFile& file) {
    if (file.state_ == RecordFile::State::kUnnamed) return ::zelvo::Fail(kNotNamed);
    int fd = -1;
    int err = Robust([&] { return Os().OpenFolder(FolderToOpen(file.name_), &fd); });
    if (err != 0) return ::zelvo::Fail(IoCodeOfFailure(err));
    err = Robust([&] { return Os().Sync(fd); });
    int close_err = Os().Close(fd);  // not retried: the descriptor is gone either way
    if (err == 0 && close_err != EINTR) err = close_err;
    if (err != 0) ::zelvo::Fail(IoCodeOfFailure(err));
  }

  static void Assign(RecordFile& file, std::string name) {
    if (file.state_ == RecordFile::State::kOpen) Drop(file);
    file.name_ = std::move(name);
    file.state_ = RecordFile::State::kClosed;
    file.fd_ = -1;
    file.last_error_ = 0;
    file.refusal_ = OpenRefusal::kNone;
  }

  static void Seek(RecordFile& file, std::int32_t n) {
    if (file.state_ != RecordFile::State::kOpen) return Fail(file, kNotOpen);
    std::int64_t offset = static_cast<std::int64_t>(n) * file.record_size_;
    if (offset < 0) return Fail(file, kNegativeSeek);
    file.position_ = offset;
  }

  static void Read(RecordFile& file, void* buffer) {
    if (file.state_ != RecordFile::State::kOpen) return Fail(file, kNotOpen);
    std::size_t done = 0;
    int err = Robust([&] {
      return Os().ReadAt(file.fd_, buffer, file.record_size_,
                         static_cast<std::uint64_t>(file.position_), &done);
    });
    if (err != 0) return Fail(file, IoCodeOfFailure(err));
    file.position_ += static_cast<std::int64_t>(done);
    if (done < file.record_size_) Fail(file, kReadBeyondEnd);
  }

  static void Write(RecordFile& file, const void* buffer) {
    // The old runtime refused a write to a closed file as access denied, not
    // as "not open" like every other operation.
    if (file.state_ != RecordFile::State::kOpen) return Fail(file, kAccessDenied);
    std::size_t done = 0;
    auto offset = static_cast<std::uint64_t>(file.position_);
    int err = Robust([&] {
      return Os().WriteAt(file.fd_, buffer, file.record_size_, offset, &done);
    });
    if (err != 0) return Fail(file, IoCodeOfFailure(err));
    file.position_ += static_cast<std::int64_t>(done);
    if (done < file.record_size_) {
      if (done > 0) CutPartialRecord(file, offset, done);
      Fail(file, kShortWrite);
    }
  }

  // After a short write that ended the file (a full disk, a size limit),
  // cuts the file back to the records written whole.  A short write inside
  // the file is left alone: cutting there would lose the records after it.
  // A failure here changes nothing of the write's own failure.
  static void CutPartialRecord(RecordFile& file, std::uint64_t offset, std::size_t done) {
    FileInfo info;
    if (Robust([&] { return Os().Stat(file.fd_, &info); }) != 0) return;
    if (info.size != offset + done) return;
    Robust([&] { return Os().Truncate(file.fd_, offset); });
  }

  static std::int32_t Count(RecordFile& file) {
    if (file.state_ != RecordFile::State::kOpen) {
      Fail(file, kNotOpen);
      return -1;
    }
    FileInfo info;
    int err = Robust([&] { return Os().Stat(file.fd_, &info); });
    if (err != 0) {
      Fail(file, IoCodeOfFailure(err));
      return -1;
    }
    std::uint64_t count = info.size / file.record_size_;
    return count > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<std::int32_t>(count);
  }

  static void Close(RecordFile& file) {
    if (file.state_ != RecordFile::State::kOpen) return Fail(file, kNotOpen);
    int fd = file.fd_;
    file.state_ = RecordFile::State::kClosed;
    file.fd_ = -1;
    // Never retried: the descriptor is released even when close is
    // interrupted, and a retry could close a descriptor opened since.
    int err = Os().Close(fd);
    if (err != 0 && err != EINTR) Fail(file, IoCodeOfFailure(err));
  }

  // Closes an open file and forgets any failure of it.
  static void Drop(RecordFile& file) {
    if (file.state_ != RecordFile::State::kOpen) return;
    Os().Close(file.fd_);
    file.state_ = RecordFile::State::kClosed;
    file.fd_ = -1;
  }

  static void MoveFrom(RecordFile& to, RecordFile& from) {
    to.name_ = std::move(from.name_);
    to.state_ = from.state_;
    to.record_size_ = from.record_size_;
    to.fd_ = from.fd_;
    to.position_ = from.position_;
    to.created_ = from.created_;
    to.last_error_ = from.last_error_;
    to.refusal_ = from.refusal_;
    from.state_ = RecordFile::State::kUnnamed;
    from.fd_ = -1;
  }
};

void CheckIo() {
  std::int32_t code = PendingIoError;
  if (code == 0) return;
  PendingIoError = 0;
  throw EInOutError(code);
}

RecordFile::~RecordFile() { RecordFileAccess::Drop(*this); }

RecordFile::RecordFile(RecordFile&& other) noexcept { RecordFileAccess::MoveFrom(*this, other); }

RecordFile& RecordFile::operator=(RecordFile&& other) noexcept {
  if (this != &other) {
    RecordFileAccess::Drop(*this);
    RecordFileAccess::MoveFrom(*this, other);
  }
  return *this;
}

void AssignName(RecordFile& file, std::string name) {
  RecordFileAccess::Assign(file, std::move(name));
}
void OpenExisting(RecordFile& file, std::uint32_t record_size) {
  RecordFileAccess::Open(file, record_size, RecordFileAccess::Kind::kOld);
}
void CreateEmpty(RecordFile& file, std::uint32_t record_size) {
  OpenNew(file, record_size);
  if (file.state() == RecordFile::State::kOpen) EmptyRecordFile(file);
}
void OpenNew(RecordFile& file, std::uint32_t record_size) {
  RecordFileAccess::Open(file, record_size, RecordFileAccess::Kind::kNew);
}
void EmptyRecordFile(RecordFile& file) { RecordFileAccess::Empty(file); }
void ProbeNew(RecordFile& file, std::uint32_t record_size) {
  RecordFileAccess::Open(file, record_size, RecordFileAccess::Kind::kProbe);
}
void FlushRecordFile(RecordFile& file) { RecordFileAccess::Flush(file); }
void FlushFolderOf(const RecordFile& file) { RecordFileAccess::FlushFolder(file); }
void SeekRecord(RecordFile& file, std::int32_t n) { RecordFileAccess::Seek(file, n); }
void ReadRecord(RecordFile& file, void* buffer) { RecordFileAccess::Read(file, buffer); }
void WriteRecord(RecordFile& file, const void* buffer) { RecordFileAccess::Write(file, buffer); }
std::int32_t RecordCount(RecordFile& file) { return RecordFileAccess::Count(file); }
void CloseRecordFile(RecordFile& file) { RecordFileAccess::Close(file); }
void ReleaseRecordFile(RecordFile& file) noexcept { RecordFileAccess::Drop(file); }

}  // namespace zelvo
