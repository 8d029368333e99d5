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
    case OsCall::kStat: return "Stat";
    case OsCall::kClose: return "Close";
    case OsCall::kStatPath: return "StatPath";
    case OsCall::kListFolder: return "ListFolder";
  }
  return "?";
}

void FaultLayer::Arm(std::int64_t k, int fault, bool persistent) {
  fail_at_ = k;
  fault_ = fault;
  persistent_ = persistent;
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
  if (fail_at_ == 0 || k < fail_at_ || (k > fail_at_ && !persistent_)) return 0;
  bool transfer = call == OsCall::kReadAt || call == OsCall::kWriteAt;
  if (fault_ == kShortTransfer && !transfer) return 0;
  return fault_;
}

int FaultLayer::Open(const std::string& path, bool create, int* fd) {
  int fault = Enter(OsCall::kOpen, path);
  Last().create = create;
  int err = fault != 0 ? fault : PosixOsLayer().Open(path, create, fd);
  if (err == 0) open_[*fd] = path;
  return Last().result = err;
}

int FaultLayer::LockWhole(int fd) {
  int fault = Enter(OsCall::kLockWhole, PathOf(fd));
  return Last().result = fault != 0 ? fault : PosixOsLayer().LockWhole(fd);
}

int FaultLayer::Truncate(int fd, std::uint64_t size) {
  int fault = Enter(OsCall::kTruncate, PathOf(fd));
  return Last().result = fault != 0 ? fault : PosixOsLayer().Truncate(fd, size);
}

int FaultLayer::ReadAt(int fd, void* buffer, std::size_t count, std::uint64_t offset,
                       std::size_t* done) {
  int fault = Enter(OsCall::kReadAt, PathOf(fd));
  Last().offset = offset;
  Last().count = count;
  int err = 0;
  if (fault == kShortTransfer) {
    err = PosixOsLayer().ReadAt(fd, buffer, count / 2, offset, done);
  } else if (fault != 0) {
    err = fault;
  } else {
    err = PosixOsLayer().ReadAt(fd, buffer, count, offset, done);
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
    err = PosixOsLayer().WriteAt(fd, buffer, count / 2, offset, done);
  } else if (fault != 0) {
    err = fault;
  } else {
    err = PosixOsLayer().WriteAt(fd, buffer, count, offset, done);
  }
  if (err == 0) Last().done = *done;
  return Last().result = err;
}

int FaultLayer::Stat(int fd, FileInfo* info) {
  int fault = Enter(OsCall::kStat, PathOf(fd));
  return Last().result = fault != 0 ? fault : PosixOsLayer().Stat(fd, info);
}

int FaultLayer::Close(int fd) {
  int fault = Enter(OsCall::kClose, PathOf(fd));
  open_.erase(fd);
  int err = PosixOsLayer().Close(fd);  // released whatever close reports
  return Last().result = fault != 0 ? fault : err;
}

int FaultLayer::StatPath(const std::string& path, FileInfo* info) {
  int fault = Enter(OsCall::kStatPath, path);
  return Last().result = fault != 0 ? fault : PosixOsLayer().StatPath(path, info);
}

int FaultLayer::ListFolder(const std::string& path, std::vector<std::string>* names) {
  int fault = Enter(OsCall::kListFolder, path);
  return Last().result = fault != 0 ? fault : PosixOsLayer().ListFolder(path, names);
}

}  // namespace zelvo::testing
