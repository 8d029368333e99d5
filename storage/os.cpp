// The layer in use, on every platform.
#include "storage/os.h"

namespace zelvo {
std::int32_t ForwardingOsLayer::Open(const std::string& path, OpenMode mode, Links links,
                                     FileHandle* file, bool* created, OpenRefusal* why) {
  return next_.Open(path, mode, links, file, created, why);
}
std::int32_t ForwardingOsLayer::Lock(FileHandle file) { return next_.Lock(file); }
std::int32_t ForwardingOsLayer::Truncate(FileHandle file, std::uint64_t size) {
  return next_.Truncate(file, size);
}
std::int32_t ForwardingOsLayer::ReadAt(FileHandle file, void* buffer, std::size_t count,
                                       std::uint64_t offset, std::size_t* done) {
  return next_.ReadAt(file, buffer, count, offset, done);
}
std::int32_t ForwardingOsLayer::WriteAt(FileHandle file, const void* buffer, std::size_t count,
                                        std::uint64_t offset, std::size_t* done) {
  return next_.WriteAt(file, buffer, count, offset, done);
}
std::int32_t ForwardingOsLayer::Sync(FileHandle file) { return next_.Sync(file); }
std::int32_t ForwardingOsLayer::Stat(FileHandle file, FileInfo* info) {
  return next_.Stat(file, info);
}
std::int32_t ForwardingOsLayer::Size(FileHandle file, std::uint64_t* size) {
  return next_.Size(file, size);
}
std::int32_t ForwardingOsLayer::Close(FileHandle file) { return next_.Close(file); }
std::int32_t ForwardingOsLayer::Remove(const std::string& path, const FileId& id) {
  return next_.Remove(path, id);
}
std::int32_t ForwardingOsLayer::KindOfName(const std::string& path, FileKind* kind) {
  return next_.KindOfName(path, kind);
}
std::int32_t ForwardingOsLayer::SyncFolderOf(const std::string& path) {
  return next_.SyncFolderOf(path);
}

std::int32_t ForwardingOsLayer::NamesInAnyCase(const std::vector<std::string>& paths,
                                               std::vector<std::string>* names) {
  return next_.NamesInAnyCase(paths, names);
}

ScopedOsLayer::ScopedOsLayer(OsLayer& layer) : previous_(os_internal::current_layer) {
  os_internal::current_layer = &layer;
}

ScopedOsLayer::~ScopedOsLayer() { os_internal::current_layer = previous_; }

}  // namespace zelvo
