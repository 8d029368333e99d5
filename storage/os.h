// The seam under every operating-system call that the record files make.
//
// Nothing in the engine calls open, pread, pwrite, fstat, fcntl, ftruncate,
// fdatasync, close, stat, access or readdir except the layer behind this
// interface.  Tests swap the layer (ScopedOsLayer) to count calls or to make
// the k-th one fail.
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
  bool is_regular = true;     // a plain file: not a folder, device, FIFO or socket
  std::uint64_t links = 1;    // hard links to the file
};

// How Open treats the name.  Every open is for reading and writing, and
// never waits: a FIFO or a device opens at once (and is then refused by the
// record file, which looks at it first), and no terminal becomes ours.
enum class OpenMode {
  kExisting,          // an existing file, through symbolic links
  kExistingNoLink,    // an existing file that is not itself a symbolic link (ELOOP)
  kNew,               // a file made by this open; EEXIST for any name that exists,
                      // a symbolic link (even a dangling one) included
};

class OsLayer {
 public:
  virtual ~OsLayer() = default;

  // Opens path as mode says; on success *fd is the new descriptor.  Never
  // truncates.
  virtual int Open(const std::string& path, OpenMode mode, int* fd) = 0;
  // Takes an exclusive open-file-description lock on the whole file without
  // waiting.  EAGAIN or EACCES mean another handle holds a conflicting lock.
  virtual int LockWhole(int fd) = 0;
  virtual int Truncate(int fd, std::uint64_t size) = 0;
  // One positioned transfer; *done is the number of bytes moved.
  virtual int ReadAt(int fd, void* buffer, std::size_t count, std::uint64_t offset,
                     std::size_t* done) = 0;
  virtual int WriteAt(int fd, const void* buffer, std::size_t count, std::uint64_t offset,
                      std::size_t* done) = 0;
  // Hands what was written through fd to the device (fdatasync); for a
  // folder's descriptor, its entries.
  virtual int Sync(int fd) = 0;
  virtual int Stat(int fd, FileInfo* info) = 0;
  // Never to be retried: the descriptor is gone whatever the result.
  virtual int Close(int fd) = 0;
  // Opens a folder for reading, to Sync its entries or to stand in for a
  // file that would be created there.
  virtual int OpenFolder(const std::string& path, int* fd) = 0;
  // Information about a name, without opening it.
  virtual int StatPath(const std::string& path, FileInfo* info) = 0;
  // Whether this process may create files in a folder (EACCES, EROFS, ...),
  // judged by its effective ids, without creating one.
  virtual int CanCreateIn(const std::string& folder) = 0;
  // The names in a folder, without "." and "..".
  virtual int ListFolder(const std::string& path, std::vector<std::string>* names) = 0;
};

// A layer that hands every call to the layer beneath it, unchanged.  Layers
// that count, fail or redirect calls derive from it and override only what
// they change.
class ForwardingOsLayer : public OsLayer {
 public:
  explicit ForwardingOsLayer(OsLayer& next) : next_(next) {}

  int Open(const std::string& path, OpenMode mode, int* fd) override {
    return next_.Open(path, mode, fd);
  }
  int LockWhole(int fd) override { return next_.LockWhole(fd); }
  int Truncate(int fd, std::uint64_t size) override { return next_.Truncate(fd, size); }
  int ReadAt(int fd, void* buffer, std::size_t count, std::uint64_t offset,
             std::size_t* done) override {
    return next_.ReadAt(fd, buffer, count, offset, done);
  }
  int WriteAt(int fd, const void* buffer, std::size_t count, std::uint64_t offset,
              std::size_t* done) override {
    return next_.WriteAt(fd, buffer, count, offset, done);
  }
  int Sync(int fd) override { return next_.Sync(fd); }
  int Stat(int fd, FileInfo* info) override { return next_.Stat(fd, info); }
  int Close(int fd) override { return next_.Close(fd); }
  int OpenFolder(const std::string& path, int* fd) override { return next_.OpenFolder(path, fd); }
  int StatPath(const std::string& path, FileInfo* info) override {
    return next_.StatPath(path, info);
  }
  int CanCreateIn(const std::string& folder) override { return next_.CanCreateIn(folder); }
  int ListFolder(const std::string& path, std::vector<std::string>* names) override {
    return next_.ListFolder(path, names);
  }

 protected:
  OsLayer& next() { return next_; }

 private:
  OsLayer& next_;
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
