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

// The message that an I/O error code stands for, e.g. "File not found" for 2
// and "I/O error 32" for 32.
std::string IoErrorMessage(std::int32_t code);

}  // namespace zelvo
