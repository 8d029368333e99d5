/*
 * Turns failures into text for the user. An I/O error code gets its wording once, when EInOutError
 * is built, and CurrentExceptionMessage later reads that stored text back from whatever exception
 * is being handled.
 */
#include "storage/errors.h"

#include <new>
#include <utility>

namespace zelvo {

std::string IoErrorMessage(std::int32_t code) {
  switch (code) {
    case io::kFileNotFound: return "File not found";
    case io::kPathNotFound: return "Invalid filename";
    case io::kTooManyOpenFiles: return "Too many open files";
    case io::kAccessDenied: return "File access denied";
    case io::kReadBeyondEnd: return "Read beyond end of file";
    case io::kShortWrite: return "Disk full";
    case io::kInvalidNumericInput: return "Invalid numeric input";
    default: return "I/O error " + std::to_string(code);
  }
}

EInOutError::EInOutError(std::int32_t code, IoErrorSource source)
    : Exception(IoErrorMessage(code)), code_(code), source_(std::move(source)) {}

std::string CurrentExceptionMessage() noexcept {
  try {
    std::string message;
    try {
      // Rethrowing lets the handlers below sort the exception by type. With none in flight, this
      // would end the program through std::terminate.
      throw;
    } catch (const std::bad_alloc&) {
      return kOutOfMemoryMessage;
    } catch (const Exception& e) {
      message = e.Message();  // whole: a quoted field may hold NUL bytes
    } catch (const std::exception& e) {
      message = e.what();
    } catch (...) {
    }
    // This copy may itself run out of memory; the outer catch then answers with an empty string.
    return message.empty() ? "Unknown error" : message;
  } catch (...) {
    return std::string();  // no memory even for the message; nothing better to say
  }
}

}  // namespace zelvo
