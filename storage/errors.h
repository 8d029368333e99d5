// The errors of the record storage and of the decimal texts in records.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <utility>

namespace zelvo {

// Every error the conversion raises carries a message text.  The message is
// a sequence of bytes, shown to the user as it stands.
class Exception : public std::exception {
 public:
  explicit Exception(std::string message) : message_(std::move(message)) {}
  const char* what() const noexcept override { return message_.c_str(); }
  const std::string& Message() const noexcept { return message_; }

 private:
  std::string message_;
};

// What a file is to the collection it belongs to, in the order in which a
// run opens the six files; kNone for a file of no collection.
enum class FileRole { kNone, kOldIndex, kOldAlbum, kOldSong, kNewIndex, kNewAlbum, kNewSong };

// Why an open was refused, where more can be said than its code: by the OS
// layer (what the open met) or by the record file (what it found once the
// file was open).
enum class OpenRefusal {
  kNone,
  kNotRegular,        // a folder, a device, a FIFO or a socket
  kLink,              // a new file's name is a symbolic link (or another reparse point)
  kHardLinks,         // a new file has other hard links
  kReadOnlyMark,      // the file is marked read-only: no write permission bit, whoever asks
  kHeldElsewhere,     // another handle holds the file (code 32)
  kSameFile,          // the file is one that the collection has open in another role
  kAmbiguousCase,     // no file has the name, and more than one has it in another case
  kWildcard,          // the name holds "*" or "?", which the system takes as a pattern
  kTwoCases,          // two files have a new file's name, in cases that differ
  kFolderUnreadable,  // the folder's entries cannot be read
  kOtherOwner,        // a file that this user may not write belongs to another user
  kNotUnicode,        // Windows: the name holds half of a surrogate pair, no character
};

// The file at which a record-file operation failed, as the operation knew it.
struct IoErrorSource {
  std::string name;  // as the file was named, folder and all; "" for no file
  FileRole role = FileRole::kNone;
  OpenRefusal refusal = OpenRefusal::kNone;  // why its open was refused
  FileRole same_as = FileRole::kNone;        // kSameFile: the role it already has
  std::string other;                         // kTwoCases: the other file's name
};

// A record-file operation failed; Code() is the numeric I/O error code, and
// Source() the file it failed at (empty when it is not known).
class EInOutError : public Exception {
 public:
  explicit EInOutError(std::int32_t code, IoErrorSource source = {});
  std::int32_t Code() const noexcept { return code_; }
  const IoErrorSource& Source() const noexcept { return source_; }

 private:
  std::int32_t code_;
  IoErrorSource source_;
};

// A text that should hold an integer does not.
class EConvertError : public Exception {
 public:
  using Exception::Exception;
};

// The I/O error codes that the user meets.  The record files set 100 to 103
// themselves, and 5 for a write to a file that is not open; the others are
// Windows system error codes, which the Windows layer passes on as the
// system gives them and the POSIX layer gives for the errno of the same
// meaning.  Any other code is shown as "I/O error N".
namespace io {
inline constexpr std::int32_t kFileNotFound = 2;
inline constexpr std::int32_t kPathNotFound = 3;
inline constexpr std::int32_t kTooManyOpenFiles = 4;
inline constexpr std::int32_t kAccessDenied = 5;
inline constexpr std::int32_t kWriteProtected = 19;
inline constexpr std::int32_t kGeneralFailure = 31;
inline constexpr std::int32_t kSharingViolation = 32;
inline constexpr std::int32_t kReadBeyondEnd = 100;  // a read delivered less than a record
inline constexpr std::int32_t kShortWrite = 101;     // a write moved less than a record
inline constexpr std::int32_t kNotNamed = 102;
inline constexpr std::int32_t kNotOpen = 103;
// A number that a record file could not read.  The record files hold no
// numbers of their own (a number field is text, parsed by TextToInteger),
// so no operation sets it; its message belongs to the table of codes all
// the same.
inline constexpr std::int32_t kInvalidNumericInput = 106;
inline constexpr std::int32_t kDiskFull = 112;
inline constexpr std::int32_t kInvalidName = 123;
inline constexpr std::int32_t kNegativeSeek = 131;
inline constexpr std::int32_t kNameTooLong = 206;
inline constexpr std::int32_t kDeviceError = 1117;
}  // namespace io

// The message that an I/O error code stands for, e.g. "File not found" for 2
// and "I/O error 32" for 32.
std::string IoErrorMessage(std::int32_t code);

// What a program says when memory runs short (CurrentExceptionMessage's
// text for bad_alloc, SayOutOfMemory's).
inline constexpr char kOutOfMemoryMessage[] = "Out of memory";

// The message of the exception being handled: an Exception's whole message
// (NUL bytes of a quoted field included), "Out of memory" for bad_alloc,
// what() of another std::exception, "Unknown error" for anything else or an
// empty message.  REQUIRES: called inside a catch block.
std::string CurrentExceptionMessage() noexcept;

}  // namespace zelvo
