// The POSIX layer's three calls made for every record: a read and a write
// at an offset, and the size.  They are inline so that a record operation
// makes them without a virtual call while the POSIX layer is the one in
// use; the layer's own methods are these same functions, so a layer that a
// test installs in its place still sees every call.  A call that succeeds
// returns at once; only a failure goes out of line, to the retry after a
// signal and the error's code (os_posix.cpp).
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

#include "storage/os.h"

namespace zelvo::posix_records {

// The POSIX layer itself.
extern OsLayer* const kLayer;

// Whether the record operations may call the functions below directly: the
// POSIX layer is the one in use, no other installed in its place.
inline bool InUse() { return os_internal::current_layer == kLayer; }

// After a first call that failed: what the layer returns for it.
[[gnu::cold]] std::int32_t ReadAtFailed(FileHandle file, void* buffer, std::size_t count,
                                        std::uint64_t offset, std::size_t* done);
[[gnu::cold]] std::int32_t WriteAtFailed(FileHandle file, const void* buffer, std::size_t count,
                                         std::uint64_t offset, std::size_t* done);
[[gnu::cold]] std::int32_t SizeFailed(FileHandle file, std::uint64_t* size);

inline std::int32_t ReadAt(FileHandle file, void* buffer, std::size_t count, std::uint64_t offset,
                           std::size_t* done) {
  const ssize_t result = ::pread(static_cast<int>(file), buffer, count, static_cast<off_t>(offset));
  if (result < 0) [[unlikely]]
    return ReadAtFailed(file, buffer, count, offset, done);
  *done = static_cast<std::size_t>(result);
  return 0;
}

inline std::int32_t WriteAt(FileHandle file, const void* buffer, std::size_t count,
                            std::uint64_t offset, std::size_t* done) {
  const ssize_t result =
      ::pwrite(static_cast<int>(file), buffer, count, static_cast<off_t>(offset));
  if (result < 0) [[unlikely]]
    return WriteAtFailed(file, buffer, count, offset, done);
  *done = static_cast<std::size_t>(result);
  return 0;
}

// The end's offset: unlike fstat it hands back none of the inode's times,
// so the next write to the file need not take the fine-grained clock for
// its change time.  The file's own offset moves, which no positioned
// transfer looks at.  A file that has no end to seek to (one of /proc) has
// the size that fstat tells.
inline std::int32_t Size(FileHandle file, std::uint64_t* size) {
  const off_t end = ::lseek(static_cast<int>(file), 0, SEEK_END);
  if (end < 0) [[unlikely]]
    return SizeFailed(file, size);
  *size = static_cast<std::uint64_t>(end);
  return 0;
}

}  // namespace zelvo::posix_records
