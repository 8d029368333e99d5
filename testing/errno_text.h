// The words of a failed POSIX call for a test's report.
#pragma once

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

namespace zelvo::testing {

// "WHAT: " and the system's words for errno.  REQUIRES: called right after
// the call that failed, before anything else can change errno.
inline std::string Errno(std::string_view what) {
  return std::string(what) + ": " + std::strerror(errno);
}

}  // namespace zelvo::testing
