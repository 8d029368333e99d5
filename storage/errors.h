// The errors of the record storage and of the decimal texts in records.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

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

// A record-file operation failed; Code() is the numeric I/O error code.
class EInOutError : public Exception {
 public:
  explicit EInOutError(std::int32_t code);
  std::int32_t Code() const noexcept { return code_; }

 private:
  std::int32_t code_;
};

// A text that should hold an integer does not.
class EConvertError : public Exception {
 public:
  using Exception::Exception;
};

// The I/O error codes that the user meets.  Those the record files set
// themselves (100 to 103, and 5 for a write to a closed file) are the old
// runtime's; the others are Windows system error codes, which the Windows
// layer passes on as the system gives them and the POSIX layer gives for the
// errno of the same meaning.  Any other code is shown as "I/O error N".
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
// The old runtime's code for a number it could not read from a text file.
// Nothing here reads numbers that way; the message stays in the table so
// that the code reads as it always did.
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

// The message of the exception being handled: an Exception's whole message
// (NUL bytes of a quoted field included), "Out of memory" for bad_alloc,
// what() of another std::exception, "Unknown error" for anything else or an
// empty message.  REQUIRES: called inside a catch block.
std::string CurrentExceptionMessage() noexcept;

}  // namespace zelvo
