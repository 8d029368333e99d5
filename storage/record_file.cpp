#include "storage/record_file.h"

#include <utility>

#include "storage/errors.h"
#include "storage/os.h"

namespace zelvo {

thread_local constinit std::int32_t PendingIoError = 0;

namespace {

// The file of the failure that set PendingIoError last, while the code is
// still the one it set.
thread_local IoErrorSource pending_source;
thread_local std::int32_t pending_source_code = 0;

using io::kAccessDenied;
using io::kNotNamed;
using io::kNotOpen;
using io::kSharingViolation;
using io::kShortWrite;

OpenRefusal RefusalOf(OpenRefusal why, std::int32_t code) {
  if (why != OpenRefusal::kNone) return why;
  return code == kSharingViolation ? OpenRefusal::kHeldElsewhere : OpenRefusal::kNone;
}

// A failure with no file of its own.
void FailWithoutFile(std::int32_t code) {
  PendingIoError = code;
  pending_source_code = 0;
}

}  // namespace

class RecordFileAccess {
 public:
  // kCompare and kRead open for reading only and lock nothing.
  enum class Kind { kOld, kNew, kProbe, kCompare, kRead };

  // Out of line, so that an operation that succeeds pays nothing for what
  // a failure has to note down.
  [[gnu::cold, gnu::noinline]] static void Fail(RecordFile& file, std::int32_t code,
                                                OpenRefusal why = OpenRefusal::kNone,
                                                FileRole same_as = FileRole::kNone) {
    PendingIoError = code;
    if (why != OpenRefusal::kNone) file.refusal_ = why;
    pending_source = IoErrorSource{file.name_, file.role_, why, same_as, ""};
    pending_source_code = code;
  }

  // Opens the variable's name as kind says; on failure returns the I/O error
  // code, sets *why (and *same_as) when the refusal can say more, and
  // leaves no handle behind.
  static std::int32_t OpenName(RecordFile& file, Kind kind,
                               std::span<const RecordFile* const> apart_from, OpenRefusal* why,
                               FileRole* same_as) {
    struct Way {
      OpenMode mode;
      Links links;
      bool as_new;  // refused as a new file is: for other hard links
      bool locked;  // locked and refused for a read-only mark
    };
    static constexpr Way kWays[] = {
        {OpenMode::kExisting, Links::kFollow, false, true},  // kOld
        {OpenMode::kNew, Links::kRefuse, true, true},        // kNew
        {OpenMode::kProbeNew, Links::kRefuse, true, true},   // kProbe
        {OpenMode::kRead, Links::kRefuse, true, false},      // kCompare
        {OpenMode::kRead, Links::kFollow, false, false},     // kRead
    };
    const Way& way = kWays[static_cast<int>(kind)];
    FileHandle handle = 0;
    bool created = false;
    OpenRefusal failure = OpenRefusal::kNone;
    const std::uint32_t permissions = file.model_.known ? file.model_.permissions : 0666;
    std::int32_t code = Os().Open(file.folder_, file.name_, way.mode, way.links, permissions,
                                  &handle, &created, &failure);
    if (code != 0) {
      *why = RefusalOf(failure, code);
      // Where files are shared by open mode, a file the run holds under
      // another name clashes with its own handle before its identity can
      // be asked: it is asked again without a clashing mode.
      if (code == kSharingViolation) {
        if (const RecordFile* same = HeldAs(file, way.links, apart_from)) {
          *why = OpenRefusal::kSameFile;
          *same_as = same->role_;
          return kAccessDenied;
        }
      }
      return code;
    }
    // A probe of a free name holds a stand-in, not the file.
    if (kind == Kind::kProbe && created) return Opened(file, handle, created, FileId{});
    FileInfo info;
    code = Os().Stat(handle, &info);
    const RecordFile* same = nullptr;
    for (const RecordFile* other : apart_from) {
      if (other->state_ == RecordFile::State::kOpen && other->id_.SameFileAs(info.id)) same = other;
    }
    if (code != 0) {
      // reported as it is
    } else if (info.kind != FileKind::kRegular) {
      *why = OpenRefusal::kNotRegular;
      code = kAccessDenied;
    } else if (same != nullptr) {
      // Before its links and its lock are asked: the file is ours already,
      // in another role, and writing it would change what the run reads.
      *why = OpenRefusal::kSameFile;
      *same_as = same->role_;
      code = kAccessDenied;
    } else if (way.as_new && info.links > 1) {
      *why = OpenRefusal::kHardLinks;  // writing it would change the other names too
      code = kAccessDenied;
    } else if (way.locked && !created && !info.writable_mark) {
      // Binds root too; a file this open made is ours.  A file opened only
      // to be read is no concern of its mark.
      *why = OpenRefusal::kReadOnlyMark;
      code = kAccessDenied;
    } else if (way.locked) {
      code = Os().Lock(handle);
      if (code == kSharingViolation) *why = OpenRefusal::kHeldElsewhere;
    }
    if (code == 0 && kind == Kind::kNew) code = FollowModel(file, handle, created, info.access);
    if (code != 0) {
      Os().Close(handle);  // the handle is gone either way
      // A file this open made holds nothing: it goes again, if the name
      // still names it (what Stat could not tell stays).
      if (created && info.id.known) Os().Remove(file.folder_, file.name_, info.id);
      return code;
    }
    return Opened(file, handle, created, info.id, info.access);
  }

  // The file of apart_from that file's name reaches, found through an open
  // for reading that leaves every other handle its access; nullptr when it
  // is none of them, or cannot be opened even so.
  static const RecordFile* HeldAs(const RecordFile& file, Links links,
                                  std::span<const RecordFile* const> apart_from) {
    if (apart_from.empty()) return nullptr;
    FileHandle handle = 0;
    bool created = false;
    OpenRefusal failure = OpenRefusal::kNone;
    if (Os().Open(file.folder_, file.name_, OpenMode::kRead, links, 0, &handle, &created,
                  &failure) != 0) {
      return nullptr;
    }
    FileInfo info;
    const bool known = Os().Stat(handle, &info) == 0;
    Os().Close(handle);
    if (!known) return nullptr;
    for (const RecordFile* other : apart_from) {
      if (other->state_ == RecordFile::State::kOpen && other->id_.SameFileAs(info.id)) return other;
    }
    return nullptr;
  }

  // A new file made for the users of its model: one this open created is
  // given to the model's owner where they differ (a process that may not
  // give files away keeps it: 5 is no failure), one that existed loses the
  // permission bits the model lacks.
  static std::int32_t FollowModel(const RecordFile& file, FileHandle handle, bool created,
                                  const FileAccess& found) {
    const FileAccess& model = file.model_;
    if (!model.known || !found.known) return 0;
    if (created && (found.owner != model.owner || found.group != model.group)) {
      const std::int32_t code = Os().GiveFile(handle, model.owner, model.group);
      return code == kAccessDenied ? 0 : code;
    }
    if (!created && (found.permissions & ~model.permissions) != 0) {
      return Os().SetPermissions(handle, found.permissions & model.permissions);
    }
    return 0;
  }

  static std::int32_t Opened(RecordFile& file, FileHandle handle, bool created, FileId id,
                             const FileAccess& access = {}) {
    file.handle_ = handle;
    file.state_ = RecordFile::State::kOpen;
    file.position_ = 0;
    file.created_ = created;
    file.id_ = id;
    file.access_ = access;
    return 0;
  }

  static void FollowAccess(RecordFile& file, const RecordFile& model) {
    file.model_ = model.state_ == RecordFile::State::kOpen ? model.access_ : FileAccess{};
  }

  static void Open(RecordFile& file, std::uint32_t record_size, Kind kind,
                   std::span<const RecordFile* const> apart_from = {}) {
    if (file.state_ == RecordFile::State::kUnnamed) return FailWithoutFile(kNotNamed);
    if (file.state_ == RecordFile::State::kOpen) CloseRecordFile(file);
    file.record_size_ = record_size;
    file.counted_size_ = 0;
    file.counted_records_ = 0;
    file.refusal_ = OpenRefusal::kNone;
    OpenRefusal why = OpenRefusal::kNone;
    FileRole same_as = FileRole::kNone;
    std::int32_t code = OpenName(file, kind, apart_from, &why, &same_as);
    if (code != 0) Fail(file, code, why, same_as);
  }

  static void RemoveCreated(RecordFile& file) noexcept {
    if (file.state_ != RecordFile::State::kOpen || !file.created_ || !file.id_.known) return;
    Drop(file);
    Os().Remove(file.folder_, file.name_, file.id_);  // failures dropped: the run fails anyway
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
    if (file.state_ == RecordFile::State::kUnnamed) return FailWithoutFile(kNotNamed);
    std::int32_t code = Os().SyncFolderOf(file.folder_, file.name_);
    if (code != 0) FailWithoutFile(code);  // the folder's, not the file's
  }

  static void Assign(RecordFile& file, std::string name, FileHandle folder) {
    if (file.state_ == RecordFile::State::kOpen) Drop(file);
    file.name_ = std::move(name);
    file.folder_ = folder;
    file.model_ = FileAccess{};
    file.state_ = RecordFile::State::kClosed;
    file.handle_ = 0;
    file.refusal_ = OpenRefusal::kNone;
  }

  // After a short write that ended the file (a full disk, a size limit),
  // the file is cut back to the records written whole.  A short write
  // inside the file is left alone: cutting there would lose the records
  // after it.  A failure of the cut changes nothing of the write's own.
  static void ShortWrite(RecordFile& file, std::uint64_t offset, std::size_t done) {
    std::uint64_t size = 0;
    if (done > 0 && Os().Size(file.handle_, &size) == 0 && size == offset + done) {
      Os().Truncate(file.handle_, offset);
    }
    Fail(file, kShortWrite);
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
    to.folder_ = from.folder_;
    to.role_ = from.role_;
    to.state_ = from.state_;
    to.record_size_ = from.record_size_;
    to.counted_size_ = from.counted_size_;
    to.counted_records_ = from.counted_records_;
    to.handle_ = from.handle_;
    to.position_ = from.position_;
    to.created_ = from.created_;
    to.id_ = from.id_;
    to.access_ = from.access_;
    to.model_ = from.model_;
    to.refusal_ = from.refusal_;
    from.state_ = RecordFile::State::kUnnamed;
    from.handle_ = 0;
  }
};

std::optional<EInOutError> TakeIoError() {
  std::int32_t code = PendingIoError;
  if (code == 0) return std::nullopt;
  PendingIoError = 0;
  bool ours = pending_source_code == code;
  pending_source_code = 0;
  return EInOutError(code, ours ? std::move(pending_source) : IoErrorSource{});
}

void RaisePendingIoError() { throw *TakeIoError(); }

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
  RecordFileAccess::Assign(file, std::move(name), kNoFolder);
}
void AssignName(RecordFile& file, std::string name, const HeldFolder& folder) {
  RecordFileAccess::Assign(file, std::move(name), folder.handle());
}

HeldFolder::~HeldFolder() { ReleaseHeldFolder(*this); }

HeldFolder::HeldFolder(HeldFolder&& other) noexcept
    : handle_(std::exchange(other.handle_, kNoFolder)) {}

HeldFolder& HeldFolder::operator=(HeldFolder&& other) noexcept {
  if (this != &other) {
    ReleaseHeldFolder(*this);
    handle_ = std::exchange(other.handle_, kNoFolder);
  }
  return *this;
}

std::int32_t HoldFolder(HeldFolder& folder, const std::string& path) {
  ReleaseHeldFolder(folder);
  FileHandle handle = kNoFolder;
  if (const std::int32_t code = Os().OpenFolder(path, &handle); code != 0) return code;
  folder.handle_ = handle;
  return 0;
}

std::int32_t CloseHeldFolder(HeldFolder& folder) {
  if (folder.handle_ == kNoFolder) return 0;
  return Os().Close(std::exchange(folder.handle_, kNoFolder));
}

void ReleaseHeldFolder(HeldFolder& folder) noexcept { CloseHeldFolder(folder); }
void OpenExisting(RecordFile& file, std::uint32_t record_size,
                  std::span<const RecordFile* const> apart_from) {
  RecordFileAccess::Open(file, record_size, RecordFileAccess::Kind::kOld, apart_from);
}
void CreateEmpty(RecordFile& file, std::uint32_t record_size) {
  OpenNew(file, record_size);
  if (file.state() == RecordFile::State::kOpen) EmptyRecordFile(file);
}
void FollowAccessOf(RecordFile& file, const RecordFile& model) {
  RecordFileAccess::FollowAccess(file, model);
}
void OpenNew(RecordFile& file, std::uint32_t record_size,
             std::span<const RecordFile* const> apart_from) {
  RecordFileAccess::Open(file, record_size, RecordFileAccess::Kind::kNew, apart_from);
}
void EmptyRecordFile(RecordFile& file) { RecordFileAccess::Empty(file); }
void ProbeNew(RecordFile& file, std::uint32_t record_size,
              std::span<const RecordFile* const> apart_from) {
  RecordFileAccess::Open(file, record_size, RecordFileAccess::Kind::kProbe, apart_from);
}
void OpenToCompare(RecordFile& file, std::uint32_t record_size,
                   std::span<const RecordFile* const> apart_from) {
  RecordFileAccess::Open(file, record_size, RecordFileAccess::Kind::kCompare, apart_from);
}
void OpenToRead(RecordFile& file, std::uint32_t record_size) {
  RecordFileAccess::Open(file, record_size, RecordFileAccess::Kind::kRead);
}
std::optional<FileId> IdOfName(const std::string& name) {
  FileHandle handle = 0;
  bool created = false;
  OpenRefusal why = OpenRefusal::kNone;
  if (Os().Open(kNoFolder, name, OpenMode::kRead, Links::kFollow, 0666, &handle, &created, &why) !=
      0) {
    return std::nullopt;
  }
  FileInfo info;
  const bool looked = Os().Stat(handle, &info) == 0 && info.id.known;
  Os().Close(handle);
  if (!looked) return std::nullopt;
  return info.id;
}

FileKind KindOfName(const std::string& name) {
  FileKind kind = FileKind::kRegular;
  if (Os().KindOfName(name, &kind) != 0) return FileKind::kRegular;
  return kind;
}
void RemoveCreatedFile(RecordFile& file) noexcept { RecordFileAccess::RemoveCreated(file); }
void FlushRecordFile(RecordFile& file) { RecordFileAccess::Flush(file); }
void FlushFolderOf(const RecordFile& file) { RecordFileAccess::FlushFolder(file); }

void record_file_internal::Fail(RecordFile& file, std::int32_t code) {
  RecordFileAccess::Fail(file, code);
}

void record_file_internal::ShortWrite(RecordFile& file, std::uint64_t offset, std::size_t done) {
  RecordFileAccess::ShortWrite(file, offset, done);
}
void CloseRecordFile(RecordFile& file) { RecordFileAccess::Close(file); }
void ReleaseRecordFile(RecordFile& file) noexcept { RecordFileAccess::Drop(file); }

}  // namespace zelvo
