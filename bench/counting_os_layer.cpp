/*
 * Implements the counting layer and the arithmetic on its counts. Each override adds one to the
 * counter of its kind and then hands the same arguments to next(), returning that layer's result
 * as it is. Callers copy counts() at two moments and subtract the copies to get the calls made in
 * between. The counters are plain integers without a lock, so calls must not overlap between
 * threads.
 */
#include "bench/counting_os_layer.h"

namespace zelvo::bench {
namespace {

// Applies combine to each pair of like fields, and the three operators are built on it. A new kind
// of call must be added here as well as in Total and Describe; a field left out would come back as
// zero from every sum, difference and product.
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
  r.size = combine(a.size, b.size);
  r.close = combine(a.close, b.close);
  r.sync_folder = combine(a.sync_folder, b.sync_folder);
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

// Each needs two operands, so a is passed twice and the second value is ignored.
OsCallCounts operator*(const OsCallCounts& a, std::int64_t k) {
  return Each(a, a, [k](std::int64_t x, std::int64_t) { return x * k; });
}

// Lists kinds in the order of the add calls below, which is not the order of the struct's fields.
// A negative count, possible after a subtraction, is still shown.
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
  add("read", counts.read);
  add("stat", counts.stat);
  add("size", counts.size);
  add("write", counts.write);
  add("sync", counts.sync);
  add("close", counts.close);
  add("sync folder", counts.sync_folder);
  add("list folder", counts.list_folder);
  return text.empty() ? "none" : text;
}

// Counting comes before the call, here and in the other overrides, so a call that fails is counted
// too.
std::int32_t CountingOsLayer::OpenFolder(const std::string& path, FileHandle* folder) {
  ++counts_.open;
  return next().OpenFolder(path, folder);
}

std::int32_t CountingOsLayer::Open(FileHandle folder, const std::string& path, OpenMode mode,
                                   Links links, std::uint32_t permissions, FileHandle* file,
                                   bool* created, OpenRefusal* why) {
  ++counts_.open;
  return next().Open(folder, path, mode, links, permissions, file, created, why);
}

std::int32_t CountingOsLayer::Lock(FileHandle file) {
  ++counts_.lock;
  return next().Lock(file);
}

std::int32_t CountingOsLayer::Truncate(FileHandle file, std::uint64_t size) {
  ++counts_.truncate;
  return next().Truncate(file, size);
}

// Counts calls, not bytes: a caller that needs two calls to fill one buffer adds two.
std::int32_t CountingOsLayer::ReadAt(FileHandle file, void* buffer, std::size_t count,
                                     std::uint64_t offset, std::size_t* done) {
  ++counts_.read;
  return next().ReadAt(file, buffer, count, offset, done);
}

std::int32_t CountingOsLayer::WriteAt(FileHandle file, const void* buffer, std::size_t count,
                                      std::uint64_t offset, std::size_t* done) {
  ++counts_.write;
  return next().WriteAt(file, buffer, count, offset, done);
}

std::int32_t CountingOsLayer::Sync(FileHandle file) {
  ++counts_.sync;
  return next().Sync(file);
}

std::int32_t CountingOsLayer::Stat(FileHandle file, FileInfo* info) {
  ++counts_.stat;
  return next().Stat(file, info);
}

std::int32_t CountingOsLayer::Size(FileHandle file, std::uint64_t* size) {
  ++counts_.size;
  return next().Size(file, size);
}

std::int32_t CountingOsLayer::Close(FileHandle file) {
  ++counts_.close;
  return next().Close(file);
}

// Kept apart from sync, so that flushing a folder does not look like flushing a file.
std::int32_t CountingOsLayer::SyncFolderOf(FileHandle folder, const std::string& path) {
  ++counts_.sync_folder;
  return next().SyncFolderOf(folder, path);
}

// One call counts once, however many paths it is given.
std::int32_t CountingOsLayer::NamesInAnyCase(FileHandle folder,
                                             const std::vector<std::string>& paths,
                                             std::vector<std::string>* names) {
  ++counts_.list_folder;
  return next().NamesInAnyCase(folder, paths, names);
}

}  // namespace zelvo::bench
