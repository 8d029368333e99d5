#include "storage/record_file.h"

#include <cerrno>
#include <utility>
#include <vector>

#include "storage/decimal.h"
#include "storage/errors.h"
#include "storage/os.h"

namespace zelvo {

thread_local std::int32_t PendingIoError = 0;

namespace {

// Codes the layer sets itself.
constexpr std::int32_t kAccessDenied = 5;
constexpr std::int32_t kReadBeyondEnd = 100;
constexpr std::int32_t kShortWrite = 101;
constexpr std::int32_t kNotNamed = 102;
constexpr std::int32_t kNotOpen = 103;
constexpr std::int32_t kSharingViolation = 32;
constexpr std::int32_t kNegativeSeek = 131;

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

std::string FolderOfName(const std::string& name) {
  std::size_t slash = name.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return name.substr(0, slash);
}

bool FolderExists(const std::string& name) {
  FileInfo info;
  int err = Robust([&] { return Os().StatPath(FolderOfName(name), &info); });
  return err == 0 && info.is_folder;
}

// The name of the one file in the name's folder that equals it but for ASCII
// case, or "" when there is none or more than one.
std::string FindIgnoringCase(const std::string& name) {
  std::size_t slash = name.rfind('/');
  std::string folder = FolderOfName(name);
  std::string leaf = slash == std::string::npos ? name : name.substr(slash + 1);
  std::vector<std::string> entries;
  if (Robust([&] { return Os().ListFolder(folder, &entries); }) != 0) return "";
  std::string found;
  for (const std::string& entry : entries) {
    if (!EqualIgnoringAsciiCase(entry, leaf)) continue;
    if (!found.empty()) return "";  // ambiguous: open none of them
    found = entry;
  }
  if (found.empty()) return "";
  return slash == std::string::npos ? found : name.substr(0, slash + 1) + found;
}

}  // namespace

std::int32_t IoCodeFromErrno(int err, bool from_open, bool folder_exists) {
  switch (err) {
    case ENOENT: return folder_exists ? 2 : 3;
    case ENOTDIR: return 3;
    case EMFILE:
    case ENFILE: return 4;
    case EACCES:
    case EPERM:
    case EISDIR: return 5;
    case EROFS: return 19;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return 112;
    case EINVAL: return from_open ? 123 : 31;
    case ENAMETOOLONG: return 206;
    case EIO: return 1117;
    default: return 31;
  }
}

class RecordFileAccess {
 public:
  // Opens path into file; on failure returns the I/O error code and leaves
  // no descriptor behind.  *missing tells whether the open itself found no
  // file of that name.
  static std::int32_t OpenPath(RecordFile& file, const std::string& path, bool create,
                               bool* missing) {
    int fd = -1;
    int err = Robust([&] { return Os().Open(path, create, &fd); });
    *missing = err == ENOENT;
    if (err != 0) {
      return IoCodeFromErrno(err, true, err == ENOENT ? FolderExists(path) : true);
    }
    std::int32_t code = 0;
    FileInfo info;
    err = Robust([&] { return Os().Stat(fd, &info); });
    if (err != 0) {
      code = IoCodeFromErrno(err);
    } else if (!info.writable_mark) {
      code = kAccessDenied;  // the read-only mark binds root too
    } else {
      err = Robust([&] { return Os().LockWhole(fd); });
      if (err == EAGAIN || err == EACCES) {
        code = kSharingViolation;
      } else if (err != 0) {
        code = IoCodeFromErrno(err);
      } else if (create) {
        err = Robust([&] { return Os().Truncate(fd, 0); });
        if (err != 0) code = IoCodeFromErrno(err);
      }
    }
    if (code != 0) {
      Os().Close(fd);  // not retried; the descriptor is gone either way
      return code;
    }
    file.fd_ = fd;
    file.state_ = RecordFile::State::kOpen;
    file.position_ = 0;
    return 0;
  }

  static void Open(RecordFile& file, std::uint32_t record_size, bool create) {
    if (file.state_ == RecordFile::State::kUnnamed) return Fail(kNotNamed);
    if (file.state_ == RecordFile::State::kOpen) CloseRecordFile(file);
    file.record_size_ = record_size;
    bool missing = false;
    std::int32_t code = OpenPath(file, file.name_, create, &missing);
    // Only a name that the open did not find is looked for in another case;
    // a failure after the open (a 2 from fstat, say) stands as it is.
    if (missing && !create) {
      std::string other = FindIgnoringCase(file.name_);
      if (!other.empty()) code = OpenPath(file, other, false, &missing);
    }
    if (code != 0) Fail(code);
  }

  static void Assign(RecordFile& file, std::string name) {
    if (file.state_ == RecordFile::State::kOpen) Drop(file);
    file.name_ = std::move(name);
    file.state_ = RecordFile::State::kClosed;
    file.fd_ = -1;
  }

  static void Seek(RecordFile& file, std::int32_t n) {
    if (file.state_ != RecordFile::State::kOpen) return Fail(kNotOpen);
    std::int64_t offset = static_cast<std::int64_t>(n) * file.record_size_;
    if (offset < 0) return Fail(kNegativeSeek);
    file.position_ = offset;
  }

  static void Read(RecordFile& file, void* buffer) {
    if (file.state_ != RecordFile::State::kOpen) return Fail(kNotOpen);
    std::size_t done = 0;
    int err = Robust([&] {
      return Os().ReadAt(file.fd_, buffer, file.record_size_,
                         static_cast<std::uint64_t>(file.position_), &done);
    });
    if (err != 0) return Fail(IoCodeFromErrno(err));
    file.position_ += static_cast<std::int64_t>(done);
    if (done < file.record_size_) Fail(kReadBeyondEnd);
  }

  static void Write(RecordFile& file, const void* buffer) {
    if (file.state_ != RecordFile::State::kOpen) return Fail(kAccessDenied);
    std::size_t done = 0;
    int err = Robust([&] {
      return Os().WriteAt(file.fd_, buffer, file.record_size_,
                          static_cast<std::uint64_t>(file.position_), &done);
    });
    if (err != 0) return Fail(IoCodeFromErrno(err));
    file.position_ += static_cast<std::int64_t>(done);
    if (done < file.record_size_) Fail(kShortWrite);
  }

  static std::int32_t Count(RecordFile& file) {
    if (file.state_ != RecordFile::State::kOpen) {
      Fail(kNotOpen);
      return -1;
    }
    FileInfo info;
    int err = Robust([&] { return Os().Stat(file.fd_, &info); });
    if (err != 0) {
      Fail(IoCodeFromErrno(err));
      return -1;
    }
    std::uint64_t count = info.size / file.record_size_;
    return count > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<std::int32_t>(count);
  }

  static void Close(RecordFile& file) {
    if (file.state_ != RecordFile::State::kOpen) return Fail(kNotOpen);
    int fd = file.fd_;
    file.state_ = RecordFile::State::kClosed;
    file.fd_ = -1;
    // Never retried: the descriptor is released even when close is
    // interrupted, and a retry could close a descriptor opened since.
    int err = Os().Close(fd);
    if (err != 0 && err != EINTR) Fail(IoCodeFromErrno(err));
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
  RecordFileAccess::Open(file, record_size, false);
}
void CreateEmpty(RecordFile& file, std::uint32_t record_size) {
  RecordFileAccess::Open(file, record_size, true);
}
void SeekRecord(RecordFile& file, std::int32_t n) { RecordFileAccess::Seek(file, n); }
void ReadRecord(RecordFile& file, void* buffer) { RecordFileAccess::Read(file, buffer); }
void WriteRecord(RecordFile& file, const void* buffer) { RecordFileAccess::Write(file, buffer); }
std::int32_t RecordCount(RecordFile& file) { return RecordFileAccess::Count(file); }
void CloseRecordFile(RecordFile& file) { RecordFileAccess::Close(file); }

}  // namespace zelvo
