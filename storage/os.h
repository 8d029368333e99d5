// The seam under every operating-system call that the record files make.
//
// Nothing in the project calls open, pread, pwrite, fstat, fcntl, ftruncate,
// close, stat or readdir except the layer behind this interface.  Tests swap
// the layer (ScopedOsLayer) to count calls or to make the k-th one fail.
//
// Each call is made exactly once: a method returns 0 on success or the errno
// of its one failed call.  Nothing here retries, maps or remembers errors;
// that is the record file's job.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zelvo {

struct FileInfo {
  std::uint64_t size = 0;
  bool writable_mark = true;  // some write permission bit is set
  bool is_folder = false;
};

class OsLayer {
 public:
  virtual ~OsLayer() = default;

  // Opens path for reading and writing; create makes a missing file (never
  // truncates).  On success *fd is the new descriptor.
  virtual int Open(const std::string& path, bool create, int* fd) = 0;
  // Takes an exclusive open-file-description lock on the whole file without
  // waiting.  EAGAIN or EACCES mean another handle holds a conflicting lock.
  virtual int LockWhole(int fd) = 0;
  virtual int Truncate(int fd, std::uint64_t size) = 0;
  // One positioned transfer; *done is the number of bytes moved.
  virtual int ReadAt(int fd, void* buffer, std::size_t count, std::uint64_t offset,
                     std::size_t* done) = 0;
  virtual int WriteAt(int fd, const void* buffer, std::size_t count, std::uint64_t offset,
                      std::size_t* done) = 0;
  virtual int Stat(int fd, FileInfo* info) = 0;
  // Never to be retried: the descriptor is gone whatever the result.
  virtual int Close(int fd) = 0;
  // Information about a name, without opening it.
  virtual int StatPath(const std::string& path, FileInfo* info) = 0;
  // The names in a folder, without "." and "..".
  virtual int ListFolder(const std::string& path, std::vector<std::string>* names) = 0;
};

// The layer on the real POSIX calls.
OsLayer& PosixOsLayer();

// The layer in use by this process.
OsLayer& Os();

// Installs a layer for its own lifetime and restores the previous one.
// REQUIRES: layer outlives this object; only one thread uses record files.
class ScopedOsLayer {
 public:
  explicit ScopedOsLayer(OsLayer& layer);
  ~ScopedOsLayer();
  ScopedOsLayer(const ScopedOsLayer&) = delete;
  ScopedOsLayer& operator=(const ScopedOsLayer&) = delete;

 private:
  OsLayer* previous_;
};

}  // namespace zelvo
