// An OS layer for tests that forwards every call to the real POSIX layer,
// counts and records the calls, and can make one of them fail.
//
// Call k (1-based, counted over every method) can be made to fail with an
// errno or, for reads and writes, to move only half of what was asked.  A
// transient fault strikes call k alone; a persistent one strikes call k and
// every later call that can take it.  A failed call is not made, except for
// Close: the descriptor is released whatever close reports, so the real
// close runs and the fault is only its result.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "storage/os.h"

namespace zelvo::testing {

enum class OsCall {
  kOpen,
  kLockWhole,
  kTruncate,
  kReadAt,
  kWriteAt,
  kSync,
  kStat,
  kClose,
  kOpenFolder,
  kStatPath,
  kCanCreateIn,
  kListFolder
};

const char* OsCallName(OsCall call);

// One call as the layer saw it.  path is the name opened or asked about, or
// the name that the descriptor was opened with ("" for an unknown one).
struct CallRecord {
  OsCall call;
  std::string path;
  int result = 0;            // the errno returned, 0 for success
  bool create = false;       // Open only: whether it may create the file
  OpenMode mode = OpenMode::kExisting;  // Open only
  std::uint64_t offset = 0;  // ReadAt and WriteAt
  std::size_t count = 0;     // ReadAt and WriteAt: bytes asked for
  std::size_t done = 0;      // ReadAt and WriteAt: bytes moved
};

// The kind of fault: an errno, or a short transfer (kShortTransfer).
constexpr int kShortTransfer = -1;

class FaultLayer final : public ForwardingOsLayer {
 public:
  FaultLayer() : ForwardingOsLayer(PosixOsLayer()) {}

  // Makes call k fail with fault (an errno or kShortTransfer), once or from
  // then on, besides the faults armed before.  k = 0 disarms them all.
  void Arm(std::int64_t k, int fault, bool persistent);
  // Runs action just before call k is made (it sees the call's number).
  void Before(std::int64_t k, std::function<void()> action);

  std::int64_t calls() const { return static_cast<std::int64_t>(log_.size()); }
  const std::vector<CallRecord>& log() const { return log_; }
  // The descriptors opened through this layer and not yet closed.
  const std::map<int, std::string>& open_descriptors() const { return open_; }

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
  // Records the call and tells the fault that strikes it (0 for none).
  int Enter(OsCall call, const std::string& path);
  std::string PathOf(int fd) const;
  CallRecord& Last() { return log_.back(); }

  struct Fault {
    int fault;
    bool persistent;
  };
  std::map<std::int64_t, Fault> faults_;
  std::int64_t action_at_ = 0;
  std::function<void()> action_;
  std::vector<CallRecord> log_;
  std::map<int, std::string> open_;
};

}  // namespace zelvo::testing
