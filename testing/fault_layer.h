// An OS layer for tests that forwards every call to the platform's layer,
// counts and records the calls, and can make some of them fail.
//
// Call k (1-based, counted over every method) can be made to fail with an
// I/O error code or, for reads and writes, to move only half of what was
// asked.  A transient fault strikes call k alone; a persistent one strikes
// call k and every later call that can take it.  A failed call is not made,
// except for Close: the handle is released whatever close reports, so the
// real close runs and the fault is only its result.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "storage/os.h"

namespace zelvo::testing {

enum class OsCall {
  kOpenFolder,
  kOpen,
  kLock,
  kTruncate,
  kGiveFile,
  kSetPermissions,
  kReadAt,
  kWriteAt,
  kSync,
  kStat,
  kSize,
  kClose,
  kSyncFolder,
  kRemove,
  kKindOfName,
  kNamesInAnyCase
};

const char* OsCallName(OsCall call);

// One call as the layer saw it.  path is the name opened or asked about, or
// the name that the handle was opened with ("" for an unknown one); a
// folder opened to be held is named "folder/.", its last component ".".
struct CallRecord {
  OsCall call;
  std::string path;
  std::int32_t result = 0;              // the I/O error code returned, 0 for success
  OpenMode mode = OpenMode::kExisting;  // Open only
  bool created = false;                 // Open only: this open made the file
  std::uint64_t offset = 0;             // ReadAt and WriteAt
  std::size_t count = 0;                // ReadAt and WriteAt: bytes asked for
  std::size_t done = 0;                 // ReadAt and WriteAt: bytes moved
};

// The kind of fault: an I/O error code, or a short transfer.
constexpr std::int32_t kShortTransfer = -1;

class FaultLayer final : public ForwardingOsLayer {
 public:
  FaultLayer() : ForwardingOsLayer(PlatformOsLayer()) {}

  // Makes call k fail with fault (a code or kShortTransfer), once or from
  // then on, besides the faults armed before.  k = 0 disarms them all.
  void Arm(std::int64_t k, std::int32_t fault, bool persistent);
  // Runs action just before call k is made (it sees the call's number).
  void Before(std::int64_t k, std::function<void()> action);

  std::int64_t calls() const { return static_cast<std::int64_t>(log_.size()); }
  // The number (1-based) of the first call so far that is, 0 when none is.
  std::int64_t FirstCall(const std::function<bool(const CallRecord&)>& is) const;
  const std::vector<CallRecord>& log() const { return log_; }
  // The handles opened through this layer and not yet closed.
  const std::map<FileHandle, std::string>& open_handles() const { return open_; }

  std::int32_t OpenFolder(const std::string& path, FileHandle* folder) override;
  std::int32_t Open(FileHandle folder, const std::string& path, OpenMode mode, Links links,
                    std::uint32_t permissions, FileHandle* file, bool* created,
                    OpenRefusal* why) override;
  std::int32_t GiveFile(FileHandle file, std::uint64_t owner, std::uint64_t group) override;
  std::int32_t SetPermissions(FileHandle file, std::uint32_t permissions) override;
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
  std::int32_t Remove(FileHandle folder, const std::string& path, const FileId& id) override;
  std::int32_t KindOfName(const std::string& path, FileKind* kind) override;
  std::int32_t NamesInAnyCase(FileHandle folder, const std::vector<std::string>& paths,
                              std::vector<std::string>* names) override;

 private:
  // Records the call and tells the fault that strikes it (0 for none).
  std::int32_t Enter(OsCall call, const std::string& path);
  std::string PathOf(FileHandle file) const;
  CallRecord& Last() { return log_.back(); }
  template <typename Transfer>
  std::int32_t Move(OsCall call, FileHandle file, std::size_t count, std::uint64_t offset,
                    std::size_t* done, Transfer transfer);

  struct Fault {
    std::int32_t fault;
    bool persistent;
  };
  std::map<std::int64_t, Fault> faults_;
  std::int64_t action_at_ = 0;
  std::function<void()> action_;
  std::vector<CallRecord> log_;
  std::map<FileHandle, std::string> open_;
};

}  // namespace zelvo::testing
