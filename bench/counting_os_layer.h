// An OS layer that counts the calls made through it and passes each one on,
// unchanged, to the layer beneath (the platform's real calls unless told).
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
  std::int64_t read = 0;
  std::int64_t write = 0;
  std::int64_t sync = 0;
  std::int64_t stat = 0;
  std::int64_t size = 0;
  std::int64_t close = 0;
  std::int64_t sync_folder = 0;
  std::int64_t list_folder = 0;  // a look at a folder's names

  std::int64_t Total() const {
    return open + lock + truncate + read + write + sync + stat + size + close + sync_folder +
           list_folder;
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
  explicit CountingOsLayer(OsLayer& next = PlatformOsLayer()) : ForwardingOsLayer(next) {}

  const OsCallCounts& counts() const { return counts_; }

  // The folder's open counts as an open.
  std::int32_t OpenFolder(const std::string& path, FileHandle* folder) override;
  std::int32_t Open(FileHandle folder, const std::string& path, OpenMode mode, Links links,
                    std::uint32_t permissions, FileHandle* file, bool* created,
                    OpenRefusal* why) override;
  std::int32_t Lock(FileHandle file) override;
  std::int32_t Truncate(FileHandle file, std::uint64_t size) override;
  std::int32_t ReadAt(FileHandle file, void* buffer, std::size_t count, std::uint64_t offset,
                      std::size_t* done) override;
  std::int32_t WriteAt(FileHandle file, const void* buffer, std::size_t count, std::uint64_t offset,
                       std::size_t* done) override;
  std::int32_t Sync(FileHandle file) override;
  std::int32_t Stat(FileHandle file, FileInfo* info) override;
  std::int32_t Size(FileHandle file, std::uint64_t* size) override;
  std::int32_t Close(FileHandle file) override;
  std::int32_t SyncFolderOf(FileHandle folder, const std::string& path) override;
  std::int32_t NamesInAnyCase(FileHandle folder, const std::vector<std::string>& paths,
                              std::vector<std::string>* names) override;

 private:
  OsCallCounts counts_;
};

}  // namespace zelvo::bench
