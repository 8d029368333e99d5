// An OS layer that counts the calls made through it and passes each one on,
// unchanged, to the layer beneath (the real POSIX calls unless told).
#pragma once

#include <cstdint>
#include <string>

#include "storage/os.h"

namespace zelvo::bench {

// Calls by kind.  Signed, so that the difference of two snapshots is itself
// a count.
struct OsCallCounts {
  std::int64_t open = 0;
  std::int64_t lock = 0;
  std::int64_t truncate = 0;
  std::int64_t read = 0;   // pread
  std::int64_t write = 0;  // pwrite
  std::int64_t sync = 0;   // fdatasync
  std::int64_t stat = 0;   // fstat
  std::int64_t close = 0;
  std::int64_t open_folder = 0;
  std::int64_t stat_path = 0;
  std::int64_t can_create = 0;  // faccessat
  std::int64_t list_folder = 0;

  std::int64_t Total() const {
    return open + lock + truncate + read + write + sync + stat + close + open_folder + stat_path +
           can_create + list_folder;
  }
  bool operator==(const OsCallCounts&) const = default;
};

OsCallCounts operator+(const OsCallCounts& a, const OsCallCounts& b);
OsCallCounts operator-(const OsCallCounts& a, const OsCallCounts& b);
OsCallCounts operator*(const OsCallCounts& a, std::int64_t k);

// "read 2, stat 5, write 2": the kinds that are not zero.
std::string Describe(const OsCallCounts& counts);

class CountingOsLayer final : public ForwardingOsLayer {
 public:
  explicit CountingOsLayer(OsLayer& next = PosixOsLayer()) : ForwardingOsLayer(next) {}

  const OsCallCounts& counts() const { return counts_; }

  int Open(const std::string& path, OpenMode mode, int* fd) override;
  int LockWhole(int fd) override;
  int Truncate(int fd, std::uint64_t size) override;
  int ReadAt(int fd, void* buffer, std::size_t count, std::uint64_t offset,
             std::size_t* done) override;
  int WriteAt(int fd, const void* buffer, std::size_t count, std::uint64_t offset,
              std::size_t* done) override;
  int Sync(int fd) override;
  int Stat(int fd, FileInfo* info) override;
  int Close(int fd) override;
  int OpenFolder(const std::string& path, int* fd) override;
  int StatPath(const std::string& path, FileInfo* info) override;
  int CanCreateIn(const std::string& folder) override;
  int ListFolder(const std::string& path, std::vector<std::string>* names) override;

 private:
  OsCallCounts counts_;
};

}  // namespace zelvo::bench
