// Record files: plain files of fixed-size records without header, addressed
// by 0-based record number.  Record n occupies bytes n*size to n*size+size-1.
//
// No operation throws.  A failing operation stores its I/O error code in
// PendingIoError (one per thread), replacing any earlier value; a successful
// one leaves it as it is.  The caller calls CheckIo right after every
// operation, which raises EInOutError for a pending code.
//
// Every read and every write is one call of the operating system at the
// file's own position; nothing is buffered, so RecordCount of a file being
// written counts every record written so far.
//
// Opening takes an exclusive lock on the whole file: a second open of the
// same file, by this process or another, fails with code 32 while the first
// is open.  The lock is advisory: it stops a second conversion and every
// program that locks, not one that writes without asking.
//
// Only plain files are record files: a folder, a device, a FIFO or a socket
// (also one reached through a symbolic link) is refused with code 5.
//
// A failure carries its file: the error that CheckIo raises names the file
// whose operation failed, its role and why its open was refused.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "storage/errors.h"
#include "storage/os.h"
#if !defined(_WIN32)
#include "storage/os_posix_records.h"
#endif

namespace zelvo {

extern thread_local constinit std::int32_t PendingIoError;

// Raises EInOutError for the pending code and clears it.
// REQUIRES: PendingIoError != 0.
[[noreturn]] void RaisePendingIoError();

// Raises EInOutError for a pending code and clears it; otherwise nothing.
// Called after every operation, so what succeeds costs only a look.
inline void CheckIo() {
  if (PendingIoError != 0) RaisePendingIoError();
}

// The error that CheckIo would raise now, taken and cleared; nullopt when
// no code is pending.  The error names the file of the operation that set
// the code, when a record-file operation did.
std::optional<EInOutError> TakeIoError();

namespace record_file_internal {
struct RecordRuns;
}  // namespace record_file_internal

class RecordFile {
 public:
  enum class State { kUnnamed, kClosed, kOpen };

  RecordFile() = default;
  // A file that plays role in its collection; its errors say so.
  explicit RecordFile(FileRole role) : role_(role) {}
  // Closes an open file; a failure of that close is dropped.
  ~RecordFile();
  RecordFile(RecordFile&& other) noexcept;
  RecordFile& operator=(RecordFile&& other) noexcept;
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;

  State state() const { return state_; }
  const std::string& name() const { return name_; }
  FileRole role() const { return role_; }
  std::int64_t position() const { return position_; }
  // Why the last open of this variable was refused; kNone when it was not.
  OpenRefusal refusal() const { return refusal_; }
  // Which file the open variable stands for; unknown when closed.
  const FileId& id() const { return id_; }

 private:
  friend class RecordFileAccess;  // the operations below
  // Made for every record, so inline below.
  friend void SeekRecord(RecordFile& file, std::int32_t n);
  friend void ReadRecord(RecordFile& file, void* buffer);
  friend void WriteRecord(RecordFile& file, const void* buffer);
  friend std::int32_t RecordCount(RecordFile& file);
  friend std::int64_t FileSizeInBytes(RecordFile& file);
  friend struct record_file_internal::RecordRuns;

  std::string name_;
  FileHandle folder_ = kNoFolder;  // the held folder that name_ is reached through
  FileRole role_ = FileRole::kNone;
  State state_ = State::kUnnamed;
  std::uint32_t record_size_ = 0;
  // The last size RecordCount divided and its count: a file that grew by
  // one record since, as a file being appended to does, is counted without
  // a division.  Always asked of the OS; only the arithmetic is kept.
  std::uint64_t counted_size_ = 0;
  std::int32_t counted_records_ = 0;
  FileHandle handle_ = 0;
  std::int64_t position_ = 0;
  bool created_ = false;  // the open that made it open also created the file
  FileId id_;             // the open file's; unknown for a probe's stand-in
  FileAccess access_;     // the open file's, as Stat told it
  FileAccess model_;      // what a new file is made for (FollowAccessOf); unknown: as it comes
  OpenRefusal refusal_ = OpenRefusal::kNone;
};

// A folder held open for a run, so that the files named in it (AssignName
// with the folder) are reached through it: renamed, removed or swapped for
// a link while the run goes on, the folder's path never sends a file of the
// run anywhere else than the folder it named at the start.  Closed when it
// goes; it must outlive every variable named in it.
class HeldFolder {
 public:
  HeldFolder() = default;
  ~HeldFolder();
  HeldFolder(HeldFolder&& other) noexcept;
  HeldFolder& operator=(HeldFolder&& other) noexcept;
  HeldFolder(const HeldFolder&) = delete;
  HeldFolder& operator=(const HeldFolder&) = delete;

  bool held() const { return handle_ != kNoFolder; }
  FileHandle handle() const { return handle_; }

 private:
  friend std::int32_t HoldFolder(HeldFolder& folder, const std::string& path);
  friend std::int32_t CloseHeldFolder(HeldFolder& folder);

  FileHandle handle_ = kNoFolder;
};

// Opens the folder that path names (through links: it is resolved once,
// here; "" is the working folder) and holds it, releasing one held before.
// Returns 0, or the I/O error code of the failure (3 when there is no such
// folder); PendingIoError stays as it was, since no file failed.
std::int32_t HoldFolder(HeldFolder& folder, const std::string& path);

// Closes a held folder: 0, or the I/O error code of the close's failure
// (the folder is let go either way); 0 for one not held.
std::int32_t CloseHeldFolder(HeldFolder& folder);

// Closes a held folder; nothing for one not held.  Failures are dropped.
void ReleaseHeldFolder(HeldFolder& folder) noexcept;

// Binds the variable to a name, which goes to the OS unchanged.  A variable
// that is still open is closed first (a failure of that close is dropped).
void AssignName(RecordFile& file, std::string name);
// The same, for a name in folder: the name still names the file in every
// message, but every open, removal and flush of the folder reaches its last
// component through the held handle.
void AssignName(RecordFile& file, std::string name, const HeldFolder& folder);

// Opens the existing file for reading and writing, at position 0.  Fails
// with 2 when it does not exist, 3 when its folder does not, 5 for a file
// marked read-only (whoever asks), 32 when held elsewhere.  Where the file
// system tells case and no file has the exact name, the one file of the
// folder whose name equals it but for ASCII case is opened.  Refused with
// 5: the file that one of apart_from has open (through a link or a hard
// link), before its lock could call it held.
void OpenExisting(RecordFile& file, std::uint32_t record_size,
                  std::span<const RecordFile* const> apart_from = {});

// Creates the file, or empties an existing one, and opens it at position 0:
// OpenNew followed by EmptyRecordFile.
void CreateEmpty(RecordFile& file, std::uint32_t record_size);

// Makes file, a new file to be opened by OpenNew, one for the users that the
// open file model is for: created, it gets model's permission bits (less
// the umask) and, where the process may give files away (root), model's
// owner and group; found existing, it loses each permission bit that model
// lacks, so that the new file is never readable by more users than model.
// Nothing where the platform tells no permissions (Windows) or model is not
// open.  Until the next AssignName.
void FollowAccessOf(RecordFile& file, const RecordFile& model);

// Opens a new file for writing without emptying it: creates it when the name
// is free, else opens the existing file.  Refused with 5, and left as it
// was: a name that is a symbolic link (dangling or not), the file that one of
// apart_from has open (reached through a link or a hard link), a file with
// other hard links, anything but a plain file, and an existing file marked
// read-only; with 32 one held elsewhere.  A file that this open created is
// never refused for its mark (the umask may have left it without one).
void OpenNew(RecordFile& file, std::uint32_t record_size,
             std::span<const RecordFile* const> apart_from = {});

// Empties an open file that OpenNew found existing; nothing for one it
// created.  103 when not open.
void EmptyRecordFile(RecordFile& file);

// Opens a new file as OpenNew would, with the same refusals and codes, but
// creates nothing: when the name is free, it fails as creating it would
// (a folder that forbids it, say), and otherwise leaves the variable open on
// a descriptor of the folder that stands in for the file, so that a probe
// holds as many descriptors as the real open would.
void ProbeNew(RecordFile& file, std::uint32_t record_size,
              std::span<const RecordFile* const> apart_from = {});

// Opens a new file that exists, for reading only, to be compared with what
// a conversion would write: refused as OpenNew refuses (a symbolic link,
// other hard links, the file that one of apart_from has open, anything but
// a plain file), but neither locked nor refused for a read-only mark, since
// nothing is written.  2 when no file has the name.
void OpenToCompare(RecordFile& file, std::uint32_t record_size,
                   std::span<const RecordFile* const> apart_from = {});

// Opens any existing file for reading only, through links, and locks
// nothing: a file a user names to be looked at.  Refused with 5 when it is
// no plain file.
void OpenToRead(RecordFile& file, std::uint32_t record_size);

// What a name is, through links, as the file system tells it without
// opening anything (an open can act on a device); kRegular where it tells
// nothing (a name not found, say), for an open to find out.
FileKind KindOfName(const std::string& name);

// Which file a name stands for, through links, without locking or changing
// it: an open for reading, a look at its handle and a close.  nullopt when
// it cannot be opened (no file has the name, say); PendingIoError stays as
// it was.  For the names of files that a program must not write into.
std::optional<FileId> IdOfName(const std::string& name);

// For a run that gives up: closes the file if its open created it, and
// removes the file's name if that still names the file it created (a file
// made afresh holds nothing of the user's).  Nothing for a file that
// existed.  Failures are dropped: PendingIoError stays as it was.
void RemoveCreatedFile(RecordFile& file) noexcept;

// Hands the file's written records to the device.  103 when not open.
void FlushRecordFile(RecordFile& file);

// Hands the entries of the folder of the variable's name to the device, so
// that files created there survive a power loss.  102 when never named.
void FlushFolderOf(const RecordFile& file);

// Closes the file: the variable is closed even when the OS's close fails.
void CloseRecordFile(RecordFile& file);

// Closes the file if it is open and forgets any failure of that close:
// PendingIoError stays as it was.  For files a failed run leaves open.
void ReleaseRecordFile(RecordFile& file) noexcept;

// The operations made for every record.  They are inline: one that succeeds
// costs a look at the file's state and one call of the OS layer, and only a
// failure goes out of line to be noted down.
namespace record_file_internal {

// Whether the record operations may make the layer's calls inline: the
// POSIX layer is the one in use, no other installed in its place.  Never on
// Windows, whose layer has no inline calls.
inline bool CallsInline() {
#if !defined(_WIN32)
  return posix_records::InUse();
#else
  return false;
#endif
}

// The layer's calls made for every record.  With Inline, the POSIX layer's
// own, made inline without a virtual call; else those of the layer in use,
// so that a layer installed in its place gets every one.
// REQUIRES: Inline only while CallsInline().
template <bool Inline>
struct LayerCalls {
  static std::int32_t ReadAt(FileHandle file, void* buffer, std::size_t count, std::uint64_t offset,
                             std::size_t* done) {
#if !defined(_WIN32)
    if constexpr (Inline) return posix_records::ReadAt(file, buffer, count, offset, done);
#endif
    return Os().ReadAt(file, buffer, count, offset, done);
  }
  static std::int32_t WriteAt(FileHandle file, const void* buffer, std::size_t count,
                              std::uint64_t offset, std::size_t* done) {
#if !defined(_WIN32)
    if constexpr (Inline) return posix_records::WriteAt(file, buffer, count, offset, done);
#endif
    return Os().WriteAt(file, buffer, count, offset, done);
  }
  static std::int32_t Size(FileHandle file, std::uint64_t* size) {
#if !defined(_WIN32)
    if constexpr (Inline) return posix_records::Size(file, size);
#endif
    return Os().Size(file, size);
  }
};

// The calls of one record operation: inline while they may be.
inline std::int32_t ReadAt(FileHandle file, void* buffer, std::size_t count, std::uint64_t offset,
                           std::size_t* done) {
  if (CallsInline()) [[likely]]
    return LayerCalls<true>::ReadAt(file, buffer, count, offset, done);
  return LayerCalls<false>::ReadAt(file, buffer, count, offset, done);
}

inline std::int32_t WriteAt(FileHandle file, const void* buffer, std::size_t count,
                            std::uint64_t offset, std::size_t* done) {
  if (CallsInline()) [[likely]]
    return LayerCalls<true>::WriteAt(file, buffer, count, offset, done);
  return LayerCalls<false>::WriteAt(file, buffer, count, offset, done);
}

inline std::int32_t Size(FileHandle file, std::uint64_t* size) {
  if (CallsInline()) [[likely]]
    return LayerCalls<true>::Size(file, size);
  return LayerCalls<false>::Size(file, size);
}

// The size that the OS told, as a file's size in bytes: beyond the largest
// signed 64-bit value, that value.
inline std::int64_t SizeInBytes(std::uint64_t size) {
  return size > 0x7FFFFFFFFFFFFFFFu ? 0x7FFFFFFFFFFFFFFF : static_cast<std::int64_t>(size);
}

// The whole records in a file of size bytes (not negative), at most
// 0x7FFFFFFF.  counted_size and counted_records are the last size counted
// and its count, updated: a file that grew by one record since is counted
// without a division.
inline std::int32_t CountRecords(std::uint64_t size, std::uint32_t record_size,
                                 std::uint64_t& counted_size, std::int32_t& counted_records) {
  if (size == counted_size + record_size && counted_records < 0x7FFFFFFF) {
    counted_size = size;
    return ++counted_records;
  }
  if (size != counted_size) {
    const std::uint64_t count = size / record_size;
    counted_records = count > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<std::int32_t>(count);
    counted_size = size;
  }
  return counted_records;
}

// Sets PendingIoError to code, as the failure of an operation on file.
[[gnu::cold]] void Fail(RecordFile& file, std::int32_t code);
// A write that moved done bytes, fewer than a record, at offset: the file
// is cut back to its whole records where the write ended it, and the write
// fails with 101.
[[gnu::cold]] void ShortWrite(RecordFile& file, std::uint64_t offset, std::size_t done);

}  // namespace record_file_internal

// Sets the position to n * record size; a negative one fails with 131.
inline void SeekRecord(RecordFile& file, std::int32_t n) {
  if (file.state_ != RecordFile::State::kOpen) [[unlikely]] {
    return record_file_internal::Fail(file, io::kNotOpen);
  }
  const std::int64_t offset = static_cast<std::int64_t>(n) * file.record_size_;
  if (offset < 0) [[unlikely]]
    return record_file_internal::Fail(file, io::kNegativeSeek);
  file.position_ = offset;
}

// One read of one whole record at the position; fewer bytes give 100.
inline void ReadRecord(RecordFile& file, void* buffer) {
  if (file.state_ != RecordFile::State::kOpen) [[unlikely]] {
    return record_file_internal::Fail(file, io::kNotOpen);
  }
  std::size_t done = 0;
  const std::int32_t code = record_file_internal::ReadAt(
      file.handle_, buffer, file.record_size_, static_cast<std::uint64_t>(file.position_), &done);
  if (code != 0) [[unlikely]]
    return record_file_internal::Fail(file, code);
  file.position_ += static_cast<std::int64_t>(done);
  if (done < file.record_size_) [[unlikely]]
    record_file_internal::Fail(file, io::kReadBeyondEnd);
}

// One write of one whole record at the position; fewer bytes give 101.
// Nothing may be written to a file that is not open: the write is refused
// as access denied, where every other operation says "not open".
inline void WriteRecord(RecordFile& file, const void* buffer) {
  if (file.state_ != RecordFile::State::kOpen) [[unlikely]] {
    return record_file_internal::Fail(file, io::kAccessDenied);
  }
  std::size_t done = 0;
  const auto offset = static_cast<std::uint64_t>(file.position_);
  const std::int32_t code =
      record_file_internal::WriteAt(file.handle_, buffer, file.record_size_, offset, &done);
  if (code != 0) [[unlikely]]
    return record_file_internal::Fail(file, code);
  file.position_ += static_cast<std::int64_t>(done);
  if (done < file.record_size_) [[unlikely]]
    record_file_internal::ShortWrite(file, offset, done);
}

// The file's size in bytes, a partial record at its end included; -1 on
// failure.
inline std::int64_t FileSizeInBytes(RecordFile& file) {
  if (file.state_ != RecordFile::State::kOpen) [[unlikely]] {
    record_file_internal::Fail(file, io::kNotOpen);
    return -1;
  }
  std::uint64_t size = 0;
  const std::int32_t code = record_file_internal::Size(file.handle_, &size);
  if (code != 0) [[unlikely]] {
    record_file_internal::Fail(file, code);
    return -1;
  }
  return record_file_internal::SizeInBytes(size);
}

// The number of whole records in the file; -1 on failure.
inline std::int32_t RecordCount(RecordFile& file) {
  const std::int64_t size = FileSizeInBytes(file);
  if (size < 0) return -1;
  return record_file_internal::CountRecords(static_cast<std::uint64_t>(size), file.record_size_,
                                            file.counted_size_, file.counted_records_);
}

// Why ReadAndAppendRecords stopped.
enum class RecordRunStop {
  kDone,      // every record was read and appended
  kNotTaken,  // nothing was done: see ReadAndAppendRecords
  kRead,      // the read of the next record failed; its error is pending
  kAppend,    // the count or the write of the next record failed; its error is pending
};

namespace record_file_internal {

struct RecordRuns {
  template <typename Convert>
  static RecordRunStop ReadAndAppend(RecordFile& from, std::int32_t first, std::int32_t count,
                                     void* in, RecordFile& to, const void* out, Convert& convert,
                                     std::int32_t* done) {
    *done = 0;
    if (from.state_ != RecordFile::State::kOpen || to.state_ != RecordFile::State::kOpen ||
        first < 0 || count <= 0 || first > 0x7FFFFFFF - (count - 1)) {
      return RecordRunStop::kNotTaken;
    }
    // Looked at once for the run: no layer is installed within it.
    if (CallsInline()) [[likely]]
      return Run<LayerCalls<true>>(from, first, count, in, to, out, convert, done);
    return Run<LayerCalls<false>>(from, first, count, in, to, out, convert, done);
  }

 private:
  // What ended a run early, noted down after the files' state is.
  enum class Failure { kNone, kRead, kShortRead, kSize, kWrite, kShortWrite };

  template <typename Calls, typename Convert>
  static RecordRunStop Run(RecordFile& from, std::int32_t first, std::int32_t count, void* in,
                           RecordFile& to, const void* out, Convert& convert, std::int32_t* done) {
    const FileHandle from_handle = from.handle_;
    const FileHandle to_handle = to.handle_;
    const std::uint32_t in_size = from.record_size_;
    const std::uint32_t out_size = to.record_size_;
    std::uint64_t counted_size = to.counted_size_;
    std::int32_t counted_records = to.counted_records_;
    std::int64_t from_position = from.position_;
    std::int64_t to_position = to.position_;
    auto read_at = static_cast<std::uint64_t>(first) * in_size;
    Failure failure = Failure::kNone;
    std::int32_t code = 0;
    std::size_t moved = 0;
    std::uint64_t write_at = 0;
    std::int32_t k = 0;
    for (; k < count; ++k, read_at += in_size) {
      // SeekRecord and ReadRecord.
      from_position = static_cast<std::int64_t>(read_at);
      code = Calls::ReadAt(from_handle, in, in_size, read_at, &moved);
      if (code != 0) [[unlikely]] {
        failure = Failure::kRead;
        break;
      }
      from_position += static_cast<std::int64_t>(moved);
      if (moved < in_size) [[unlikely]] {
        failure = Failure::kShortRead;
        break;
      }
      convert();
      // RecordCount, SeekRecord and WriteRecord.
      std::uint64_t size = 0;
      code = Calls::Size(to_handle, &size);
      if (code != 0) [[unlikely]] {
        failure = Failure::kSize;
        break;
      }
      const std::int32_t end = CountRecords(static_cast<std::uint64_t>(SizeInBytes(size)), out_size,
                                            counted_size, counted_records);
      write_at = static_cast<std::uint64_t>(end) * out_size;
      to_position = static_cast<std::int64_t>(write_at);
      code = Calls::WriteAt(to_handle, out, out_size, write_at, &moved);
      if (code != 0) [[unlikely]] {
        failure = Failure::kWrite;
        break;
      }
      to_position += static_cast<std::int64_t>(moved);
      if (moved < out_size) [[unlikely]] {
        failure = Failure::kShortWrite;
        break;
      }
    }
    from.position_ = from_position;
    to.position_ = to_position;
    to.counted_size_ = counted_size;
    to.counted_records_ = counted_records;
    *done = k;
    switch (failure) {
      case Failure::kNone: return RecordRunStop::kDone;
      case Failure::kRead: Fail(from, code); return RecordRunStop::kRead;
      case Failure::kShortRead: Fail(from, io::kReadBeyondEnd); return RecordRunStop::kRead;
      case Failure::kSize:
      case Failure::kWrite: Fail(to, code); return RecordRunStop::kAppend;
      case Failure::kShortWrite: ShortWrite(to, write_at, moved); return RecordRunStop::kAppend;
    }
    return RecordRunStop::kDone;
  }
};

}  // namespace record_file_internal

// Reads count records of from, numbers first, first + 1, ..., and appends
// one record to to for each: record n is read into in, convert() is called,
// and out is written at the end of to, at the record number that
// RecordCount gives then.  The OS calls, the positions, the counts and each
// failure are those of SeekRecord(from, n), ReadRecord, RecordCount(to),
// SeekRecord(to, count) and WriteRecord made for each record in turn with
// CheckIo after each; what cannot change within the run (that both files
// are open, which OS layer is in use) is looked at once.  Stops at the
// first failure: kRead or kAppend, the error pending, *done the records
// appended before it.  Takes nothing (kNotTaken, no call made) when a file
// is not open, or first is negative, or the numbers would pass the largest
// record number: the single operations are there for those.
// REQUIRES: PendingIoError is 0.
template <typename Convert>
RecordRunStop ReadAndAppendRecords(RecordFile& from, std::int32_t first, std::int32_t count,
                                   void* in, RecordFile& to, const void* out, Convert&& convert,
                                   std::int32_t* done) {
  return record_file_internal::RecordRuns::ReadAndAppend(from, first, count, in, to, out, convert,
                                                         done);
}

}  // namespace zelvo
