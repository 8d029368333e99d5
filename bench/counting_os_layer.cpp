#include "bench/counting_os_layer.h"

namespace zelvo::bench {
namespace {

template <typename Combine>
OsCallCounts Each(const OsCallCounts& a, const OsCallCounts& b, Combine combine) {
  OsCallCounts r;
  r.open = combine(a.open, b.open);
  r.lock = combine(a.lock, b.lock);
  r.truncate = combine(a.truncate, b.truncate);
  r.read = combine(a.read, b.read);
  r.write = combine(a.write, b.write);
  r.sync = combine(a.sync, b.sync);
  r.stat = combine(a.stat, b.stat);
  r.close = combine(a.close, b.close);
  r.open_folder = combine(a.open_folder, b.open_folder);
  r.stat_path = combine(a.stat_path, b.stat_path);
  r.can_create = combine(a.can_create, b.can_create);
  r.list_folder = combine(a.list_folder, b.list_folder);
  return r;
}

}  // namespace

OsCallCounts operator+(const OsCallCounts& a, const OsCallCounts& b) {
  return Each(a, b, [](std::int64_t x, std::int64_t y) { return x + y; });
}

OsCallCounts operator-(const OsCallCounts& a, const OsCallCounts& b) {
  return Each(a, b, [](std::int64_t x, std::int64_t y) { return x - y; });
}

OsCallCounts operator*(const OsCallCounts& a, std::int64_t k) {
  return Each(a, a, [k](std::int64_t x, std::int64_t) { return x * k; });
}

std::string Describe(const OsCallCounts& counts) {
  std::string text;
  auto add = [&](const char* name, std::int64_t n) {
    if (n == 0) return;
    if (!text.empty()) text += ", ";
    text += name;
    text += ' ';
    text += std::to_string(n);
  };
  add("open", counts.open);
  add("lock", counts.lock);
  add("truncate", counts.truncate);
  add("pread", counts.read);
  add("fstat", counts.stat);
  add("pwrite", counts.write);
  add("fdatasync", counts.sync);
  add("close", counts.close);
  add("open folder", counts.open_folder);
  add("stat", counts.stat_path);
  add("faccessat", counts.can_create);
  add("readdir", counts.list_folder);
  return text.empty() ? "none" : text;
}

int CountingOsLayer::Open(const std::string& path, OpenMode mode, int* fd) {
  ++counts_.open;
  return next().Open(path, mode, fd);
}

int CountingOsLayer::LockWhole(int fd) {
  ++counts_.lock;
  return next().LockWhole(fd);
}

int CountingOsLayer::Truncate(int fd, std::uint64_t size) {
  ++counts_.truncate;
  return next().Truncate(fd, size);
}

int CountingOsLayer::ReadAt(int fd, void* buffer, std::size_t count, std::uint64_t offset,
                            std::size_t* done) {
  ++counts_.read;
  return next().ReadAt(fd, buffer, count, offset, done);
}

int CountingOsLayer::WriteAt(int fd, const void* buffer, std::size_t count, std::uint64_t offset,
                             std::size_t* done) {
  ++counts_.write;
  return next().WriteAt(fd, buffer, count, offset, done);
}

int CountingOsLayer::Sync(int fd) {
  ++counts_.sync;
  return next().Sync(fd);
}

int CountingOsLayer::Stat(int fd, FileInfo* info) {
  ++counts_.stat;
  return next().Stat(fd, info);
}

int CountingOsLayer::Close(int fd) {
  ++counts_.close;
  return next().Close(fd);
}

int CountingOsLayer::OpenFolder(const std::string& path, int* fd) {
  ++counts_.open_folder;
  return next().OpenFolder(path, fd);
}

int CountingOsLayer::CanCreateIn(const std::string& folder) {
  ++counts_.can_create;
  return next().CanCreateIn(folder);
}

int CountingOsLayer::StatPath(const std::string& path, FileInfo* info) {
  ++counts_.stat_path;
  return next().StatPath(path, info);
}

int CountingOsLayer::ListFolder(const std::string& path, std::vector<std::string>* names) {
  ++counts_.list_folder;
  return next().ListFolder(path, names);
}

}  // namespace zelvo::bench
