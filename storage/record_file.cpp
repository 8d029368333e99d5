#include "storage/record_file.h"

#include <utility>

#include "storage/errors.h"
#include "storage/os.h"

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

OpenRefusal RefusalOf(OpenFailure why, std::int32_t code) {
  switch (why) {
    case OpenFailure::kNotRegular: return OpenRefusal::kNotRegular;
    case OpenFailure::kLink: return OpenRefusal::kLink;
    case OpenFailure::kHeld: return OpenRefusal::kHeldElsewhere;
    case OpenFailure::kReadOnly: return OpenRefusal::kReadOnlyMark;
    case OpenFailure::kOther: break;
  }
  return code == kSharingViolation ? OpenRefusal::kHeldElsewhere : OpenRefusal::kNone;
}

}  // namespace

class RecordFileAccess {
 public:
  enum class Kind { kOld, kNew, kProbe };

  static void Fail(RecordFile& file, std::int32_t code, OpenRefusal why = OpenRefusal::kNone) {
    PendingIoError = code;
    file.last_error_ = code;
    if (why != OpenRefusal::kNone) file.refusal_ = why;
  }

  // Opens the variable's name as kind says; on failure returns the I/O error
  // code, sets *why when the refusal is the record file's own, and leaves no
  // handle behind.
  static std::int32_t OpenName(RecordFile& file, Kind kind, OpenRefusal* why) {
    static constexpr OpenMode kModes[] = {OpenMode::kExisting, OpenMode::kNew,
                                          OpenMode::kProbeNew};
    FileHandle handle = 0;
    bool created = false;
    OpenFailure failure = OpenFailure::kOther;
    std::int32_t code = Os().Open(file.name_, kModes[static_cast<int>(kind)], &handle, &created,
                                  &failure);
    if (code != 0) {
      *why = RefusalOf(failure, code);
      return code;
    }
    // A probe of a free name holds a stand-in, not the file.
    if (kind == Kind::kProbe && created) return Opened(file, handle, created);
    FileInfo info;
    code = Os().Stat(handle, &info);
    if (code != 0) {
      // reported as it is
    } else if (info.kind != FileKind::kRegular) {
      *why = OpenRefusal::kNotRegular;
      code = kAccessDenied;
    } else if (kind != Kind::kOld && info.links > 1) {
      *why = OpenRefusal::kHardLinks;  // writing it would change the other names too
      code = kAccessDenied;
    } else if (!created && !info.writable_mark) {
      *why = OpenRefusal::kReadOnlyMark;  // binds root too; a file this open made is ours
      code = kAccessDenied;
    } else {
      code = Os().Lock(handle);
      if (code == kSharingViolation) *why = OpenRefusal::kHeldElsewhere;
    }
    if (code != 0) {
      Os().Close(handle);  // the handle is gone either way
      return code;
    }
    return Opened(file, handle, created);
  }

  static std::int32_t Opened(RecordFile& file, FileHandle handle, bool created) {
    file.handle_ = handle;
    file.state_ = RecordFile::State::kOpen;
    file.position_ = 0;
    file.created_ = created;
    return 0;
  }

  static void Open(RecordFile& file, std::uint32_t record_size, Kind kind) {
    if (file.state_ == RecordFile::State::kUnnamed) return Fail(file, kNotNamed);
    if (file.state_ == RecordFile::State::kOpen) CloseRecordFile(file);
    file.record_size_ = record_size;
    file.refusal_ = OpenRefusal::kNone;
    OpenRefusal why = OpenRefusal::kNone;
    std::int32_t code = OpenName(file, kind, &why);
    if (code != 0) Fail(file, code, why);
  }

  static void Empty(RecordFile& file) {
    if (file.state_ != RecordFile::State::kOpen) return Fail(file, kNotOpen);
    if (file.created_) return;  // empty since this open made it
    std::int32_t code = Os().Truncate(file.handle_, 0);
    if (code != 0) Fail(file, code);
  }

  static void Flush(RecordFile& file) {
    if (file.state_ != RecordFile::State::kOpen) return Fail(file, kNotOpen);
    std::int32_t code = Os().Sync(file.handle_);
    if (code != 0) Fail(file, code);
  }

  static void FlushFolder(const RecordFile& file) {
    if (file.state_ == RecordFile::State::kUnnamed) {
      PendingIoError = kNotNamed;
      return;
    }
    std::int32_t code = Os().SyncFolderOf(file.name_);
    if (code != 0) PendingIoError = code;
  }

  static void Assign(RecordFile& file, std::string name) {
    if (file.state_ == RecordFile::State::kOpen) Drop(file);
    file.name_ = std::move(name);
    file.state_ = RecordFile::State::kClosed;
    file.handle_ = 0;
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
    std::int32_t code = Os().ReadAt(file.handle_, buffer, file.record_size_,
                                    static_cast<std::uint64_t>(file.position_), &done);
    if (code != 0) return Fail(file, code);
    file.position_ += static_cast<std::int64_t>(done);
    if (done < file.record_size_) Fail(file, kReadBeyondEnd);
  }

  static void Write(RecordFile& file, const void* buffer) {
    // The old runtime refused a write to a closed file as access denied, not
    // as "not open" like every other operation.
    if (file.state_ != RecordFile::State::kOpen) return Fail(file, kAccessDenied);
    std::size_t done = 0;
    auto offset = static_cast<std::uint64_t>(file.position_);
    std::int32_t code = Os().WriteAt(file.handle_, buffer, file.record_size_, offset, &done);
    if (code != 0) return Fail(file, code);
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
    std::uint64_t size = 0;
    if (Os().Size(file.handle_, &size) != 0) return;
    if (size != offset + done) return;
    Os().Truncate(file.handle_, offset);
  }

  static std::int32_t Count(RecordFile& file) {
    if (file.state_ != RecordFile::State::kOpen) {
      Fail(file, kNotOpen);
      return -1;
    }
    std::uint64_t size = 0;
    std::int32_t code = Os().Size(file.handle_, &size);
    if (code != 0) {
      Fail(file, code);
      return -1;
    }
    std::uint64_t count = size / file.record_size_;
    return count > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<std::int32_t>(count);
  }

  static void Close(RecordFile& file) {
    if (file.state_ != RecordFile::State::kOpen) return Fail(file, kNotOpen);
    FileHandle handle = file.handle_;
    file.state_ = RecordFile::State::kClosed;
    file.handle_ = 0;
    std::int32_t code = Os().Close(handle);
    if (code != 0) Fail(file, code);
  }

  // Closes an open file and forgets any failure of it.
  static void Drop(RecordFile& file) {
    if (file.state_ != RecordFile::State::kOpen) return;
    Os().Close(file.handle_);
    file.state_ = RecordFile::State::kClosed;
    file.handle_ = 0;
  }

  static void MoveFrom(RecordFile& to, RecordFile& from) {
    to.name_ = std::move(from.name_);
    to.state_ = from.state_;
    to.record_size_ = from.record_size_;
    to.handle_ = from.handle_;
    to.position_ = from.position_;
    to.created_ = from.created_;
    to.last_error_ = from.last_error_;
    to.refusal_ = from.refusal_;
    from.state_ = RecordFile::State::kUnnamed;
    from.handle_ = 0;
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
