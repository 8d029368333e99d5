/*
 * Counts and logs each OS call, lets an armed fault take its place, and otherwise passes it on to
 * next(). Each override first calls Enter, which appends the CallRecord and picks the fault, then
 * completes that record through Last(), so nothing may append to the log in between. A call's
 * number is the log's length once it is appended. The two opens fill open_ and Close empties it,
 * which lets calls that get only a handle be logged under a name.
 */
#include "testing/fault_layer.h"

#include <utility>

#include "storage/path.h"

namespace zelvo::testing {

// The fault tests compare these strings in their expected call lists, so a changed spelling breaks
// them.
const char* OsCallName(OsCall call) {
  switch (call) {
    case OsCall::kOpenFolder: return "OpenFolder";
    case OsCall::kOpen: return "Open";
    case OsCall::kLock: return "Lock";
    case OsCall::kTruncate: return "Truncate";
    case OsCall::kGiveFile: return "GiveFile";
    case OsCall::kSetPermissions: return "SetPermissions";
    case OsCall::kReadAt: return "ReadAt";
    case OsCall::kWriteAt: return "WriteAt";
    case OsCall::kSync: return "Sync";
    case OsCall::kStat: return "Stat";
    case OsCall::kSize: return "Size";
    case OsCall::kClose: return "Close";
    case OsCall::kSyncFolder: return "SyncFolder";
    case OsCall::kRemove: return "Remove";
    case OsCall::kKindOfName: return "KindOfName";
    case OsCall::kNamesInAnyCase: return "NamesInAnyCase";
  }
  return "?";
}

// Numbers count from the layer's first call, not from the moment of arming. Arming the same k
// again replaces its earlier fault.
void FaultLayer::Arm(std::int64_t k, std::int32_t fault, bool persistent) {
  // Calls are numbered from 1, so 0 is free to mean disarm. The log and the action set by Before
  // stay.
  if (k == 0) {
    faults_.clear();
    return;
  }
  faults_[k] = Fault{fault, persistent};
}

// There is one slot: a second action replaces the first.
void FaultLayer::Before(std::int64_t k, std::function<void()> action) {
  action_at_ = k;
  action_ = std::move(action);
}

// A result of 0 must not go on to Arm, where it would disarm every fault.
std::int64_t FaultLayer::FirstCall(const std::function<bool(const CallRecord&)>& is) const {
  for (std::size_t i = 0; i < log_.size(); ++i) {
    if (is(log_[i])) return static_cast<std::int64_t>(i) + 1;
  }
  return 0;
}

std::string FaultLayer::PathOf(FileHandle file) const {
  auto it = open_.find(file);
  return it == open_.end() ? "" : it->second;
}

// A path passed in is logged before the action or the fault, so a call that fails is still counted
// and named.
std::int32_t FaultLayer::Enter(OsCall call, const std::string& path) {
  log_.push_back(CallRecord{call, path});
  auto k = static_cast<std::int64_t>(log_.size());
  // Runs before the fault is looked up, so the action can still arm a fault for this very call. It
  // must not call through this layer, as that would move Last() to another record.
  if (k == action_at_ && action_) action_();
  bool transfer = call == OsCall::kReadAt || call == OsCall::kWriteAt;
  // The latest armed fault that strikes call k: its own, or a persistent one
  // armed before it.
  for (auto it = faults_.upper_bound(k); it != faults_.begin();) {
    // With 3 armed persistent and 5 armed once, call 5 gets the fault of 5, call 6 skips it and
    // gets that of 3, and call 2 gets none.
    --it;
    if (it->first != k && !it->second.persistent) continue;
    // Callers other than Move return the fault as their error code, so kShortTransfer must not
    // reach them.
    if (it->second.fault == kShortTransfer && !transfer) return 0;
    return it->second.fault;
  }
  return 0;
}

std::int32_t FaultLayer::OpenFolder(const std::string& path, FileHandle* folder) {
  const std::string named = JoinPath(path, ".");
  std::int32_t fault = Enter(OsCall::kOpenFolder, named);
  std::int32_t code = fault != 0 ? fault : next().OpenFolder(path, folder);
  // The handle is noted only on success; after a fault nothing has set it.
  if (code == 0) open_[*folder] = named;
  return Last().result = code;
}

std::int32_t FaultLayer::Open(FileHandle folder, const std::string& path, OpenMode mode,
                              Links links, std::uint32_t permissions, FileHandle* file,
                              bool* created, OpenRefusal* why) {
  std::int32_t fault = Enter(OsCall::kOpen, path);
  Last().mode = mode;
  std::int32_t code =
      fault != 0 ? fault : next().Open(folder, path, mode, links, permissions, file, created, why);
  if (code == 0) {
    open_[*file] = path;
    Last().created = *created;
  }
  return Last().result = code;
}

std::int32_t FaultLayer::Lock(FileHandle file) {
  std::int32_t fault = Enter(OsCall::kLock, PathOf(file));
  return Last().result = fault != 0 ? fault : next().Lock(file);
}

std::int32_t FaultLayer::Truncate(FileHandle file, std::uint64_t size) {
  std::int32_t fault = Enter(OsCall::kTruncate, PathOf(file));
  return Last().result = fault != 0 ? fault : next().Truncate(file, size);
}

// A short transfer really moves its half and reports success, so only *done tells the caller. Half
// rounds down: 7 bytes asked become 3, and 1 becomes 0, while the record keeps the full count.
template <typename Transfer>
std::int32_t FaultLayer::Move(OsCall call, FileHandle file, std::size_t count, std::uint64_t offset,
                              std::size_t* done, Transfer transfer) {
  std::int32_t fault = Enter(call, PathOf(file));
  Last().offset = offset;
  Last().count = count;
  std::int32_t code = 0;
  if (fault == kShortTransfer) {
    code = transfer(count / 2);
  } else if (fault != 0) {
    code = fault;
  } else {
    code = transfer(count);
  }
  // An injected error code leaves *done unset by this call, so it is read only on success.
  if (code == 0) Last().done = *done;
  return Last().result = code;
}

std::int32_t FaultLayer::ReadAt(FileHandle file, void* buffer, std::size_t count,
                                std::uint64_t offset, std::size_t* done) {
  return Move(OsCall::kReadAt, file, count, offset, done,
              [&](std::size_t n) { return next().ReadAt(file, buffer, n, offset, done); });
}

std::int32_t FaultLayer::WriteAt(FileHandle file, const void* buffer, std::size_t count,
                                 std::uint64_t offset, std::size_t* done) {
  return Move(OsCall::kWriteAt, file, count, offset, done,
              [&](std::size_t n) { return next().WriteAt(file, buffer, n, offset, done); });
}

std::int32_t FaultLayer::Sync(FileHandle file) {
  std::int32_t fault = Enter(OsCall::kSync, PathOf(file));
  return Last().result = fault != 0 ? fault : next().Sync(file);
}

// On a fault *info is left as the caller passed it.
std::int32_t FaultLayer::Stat(FileHandle file, FileInfo* info) {
  std::int32_t fault = Enter(OsCall::kStat, PathOf(file));
  return Last().result = fault != 0 ? fault : next().Stat(file, info);
}

std::int32_t FaultLayer::Size(FileHandle file, std::uint64_t* size) {
  std::int32_t fault = Enter(OsCall::kSize, PathOf(file));
  return Last().result = fault != 0 ? fault : next().Size(file, size);
}

std::int32_t FaultLayer::Close(FileHandle file) {
  // The name is looked up here because the next step forgets the handle.
  std::int32_t fault = Enter(OsCall::kClose, PathOf(file));
  open_.erase(file);
  std::int32_t code = next().Close(file);  // released whatever close reports
  // An injected fault outranks the real result of the close.
  return Last().result = fault != 0 ? fault : code;
}

std::int32_t FaultLayer::GiveFile(FileHandle file, std::uint64_t owner, std::uint64_t group) {
  std::int32_t fault = Enter(OsCall::kGiveFile, PathOf(file));
  return Last().result = fault != 0 ? fault : next().GiveFile(file, owner, group);
}

std::int32_t FaultLayer::SetPermissions(FileHandle file, std::uint32_t permissions) {
  std::int32_t fault = Enter(OsCall::kSetPermissions, PathOf(file));
  return Last().result = fault != 0 ? fault : next().SetPermissions(file, permissions);
}

std::int32_t FaultLayer::SyncFolderOf(FileHandle folder, const std::string& path) {
  std::int32_t fault = Enter(OsCall::kSyncFolder, path);
  return Last().result = fault != 0 ? fault : next().SyncFolderOf(folder, path);
}

std::int32_t FaultLayer::Remove(FileHandle folder, const std::string& path, const FileId& id) {
  std::int32_t fault = Enter(OsCall::kRemove, path);
  return Last().result = fault != 0 ? fault : next().Remove(folder, path, id);
}

std::int32_t FaultLayer::NamesInAnyCase(FileHandle folder, const std::vector<std::string>& paths,
                                        std::vector<std::string>* names) {
  // A record holds one path, so the first name stands for the whole list.
  std::int32_t fault = Enter(OsCall::kNamesInAnyCase, paths.empty() ? "" : paths.front());
  return Last().result = fault != 0 ? fault : next().NamesInAnyCase(folder, paths, names);
}

std::int32_t FaultLayer::KindOfName(const std::string& path, FileKind* kind) {
  std::int32_t fault = Enter(OsCall::kKindOfName, path);
  return Last().result = fault != 0 ? fault : next().KindOfName(path, kind);
}

}  // namespace zelvo::testing
