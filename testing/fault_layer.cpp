#include "testing/fault_layer.h"

#include <utility>

namespace zelvo::testing {

const char* OsCallName(OsCall call) {
  switch (call) {
    case OsCall::kOpen: return "Open";
    case OsCall::kLockWhole: return "LockWhole";
    case OsCall::kTruncate: return "Truncate";
    case OsCall::kReadAt: return "ReadAt";
    case OsCall::kWriteAt: return "WriteAt";
    case OsCall::kSync: return "Sync";
    case OsCall::kStat: return "Stat";
    case OsCall::kClose: return "Close";
    case OsCall::kOpenFolder: return "OpenFolder";
    case OsCall::kStatPath: return "StatPath";
    case OsCall::kCanCreateIn: return "CanCreateIn";
    case OsCall::kListFolder: return "ListFolder";
  }
  return "?";
}

void FaultLayer::Arm(std::int64_t k, int fault, bool persistent) {
  if (k == 0) {
    faults_.clear();
    return;
  }
  faults_[k] = Fault{fault, persistent};
}

void FaultLayer::Before(std::int64_t k, std::function<void()> action) {
  action_at_ = k;
  action_ = std::move(action);
}

std::string FaultLayer::PathOf(int fd) const {
  auto it = open_.find(fd);
  return it == open_.end() ? "" : it->second;
}

int FaultLayer::Enter(OsCall call, const std::string& path) {
  log_.push_back(CallRecord{call, path});
  auto k = static_cast<std::int64_t>(log_.size());
  if (k == action_at_ && action_) action_();
  bool transfer = call == OsCall::kReadAt || call == OsCall::kWriteAt;
  // The latest armed fault that strikes call k: its own, or a persistent one
  // armed before it.
  for (auto it = faults_.upper_bound(k); it != faults_.begin();) {
    --it;
    if (it->first != k && !it->second.persistent) continue;
    if (it->second.fault == kShortTransfer && !transfer) return 0;
    return it->second.fault;
  }
  return 0;
}

int FaultLayer::Open(const std::string& path, OpenMode mode, int* fd) {
  int fault = Enter(OsCall::kOpen, path);
  Last().create = mode == OpenMode::kNew;
  Last().mode = mode;
  int err = fault != 0 ? fault : next().Open(path, mode, fd);
  if (err == 0) open_[*fd] = path;
  return Last().result = err;
}

int FaultLayer::LockWhole(int fd) {
  int fault = Enter(OsCall::kLockWhole, PathOf(fd));
  return Last().result = fault != 0 ? fault : next().LockWhole(fd);
}

int FaultLayer::Truncate(int fd, std::uint64_t size) {
  int fault = Enter(OsCall::kTruncate, PathOf(fd));
  return Last().result = fault != 0 ? fault : next().Truncate(fd, size);
}

int FaultLayer::ReadAt(int fd, void* buffer, std::size_t count, std::uint64_t offset,
                       std::size_t* done) {
  int fault = Enter(OsCall::kReadAt, PathOf(fd));
  Last().offset = offset;
  Last().count = count;
  int err = 0;
  if (fault == kShortTransfer) {
    err = next().ReadAt(fd, buffer, count / 2, offset, done);
  } else if (fault != 0) {
    err = fault;
  } else {
    err = next().ReadAt(fd, buffer, count, offset, done);
  }
  if (err == 0) Last().done = *done;
  return Last().result = err;
}

int FaultLayer::WriteAt(int fd, const void* buffer, std::size_t count, std::uint64_t offset,
                        std::size_t* done) {
  int fault = Enter(OsCall::kWriteAt, PathOf(fd));
  Last().offset = offset;
  Last().count = count;
  int err = 0;
  if (fault == kShortTransfer) {
    err = next().WriteAt(fd, buffer, count / 2, offset, done);
  } else if (fault != 0) {
    err = fault;
  } else {
    err = next().WriteAt(fd, buffer, count, offset, done);
  }
  if (err == 0) Last().done = *done;
  return Last().result = err;
}

int FaultLayer::Sync(int fd) {
  int fault = Enter(OsCall::kSync, PathOf(fd));
  return Last().result = fault != 0 ? fault : next().Sync(fd);
}

int FaultLayer::Stat(int fd, FileInfo* info) {
  int fault = Enter(OsCall::kStat, PathOf(fd));
  return Last().result = fault != 0 ? fault : next().Stat(fd, info);
}

int FaultLayer::Close(int fd) {
  int fault = Enter(OsCall::kClose, PathOf(fd));
  open_.erase(fd);
  int err = next().Close(fd);  // released whatever close reports
  return Last().result = fault != 0 ? fault : err;
}

int FaultLayer::OpenFolder(const std::string& path, int* fd) {
  int fault = Enter(OsCall::kOpenFolder, path);
  int err = fault != 0 ? fault : next().OpenFolder(path, fd);
  if (err == 0) open_[*fd] = path;
  return Last().result = err;
}

int FaultLayer::CanCreateIn(const std::string& folder) {
  int fault = Enter(OsCall::kCanCreateIn, folder);
  return Last().result = fault != 0 ? fault : next().CanCreateIn(folder);
}

int FaultLayer::StatPath(const std::string& path, FileInfo* info) {
  int fault = Enter(OsCall::kStatPath, path);
  return Last().result = fault != 0 ? fault : next().StatPath(path, info);
}

int FaultLayer::ListFolder(const std::string& path, std::vector<std::string>* names) {
  int fault = Enter(OsCall::kListFolder, path);
  return Last().result = fault != 0 ? fault : next().ListFolder(path, names);
}

}  // namespace zelvo::testing
