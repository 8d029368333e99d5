// The layer in use, on every platform, and the end of a start-up that ran
// out of memory.
#include "storage/os.h"

#include <cxxabi.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <typeinfo>

namespace zelvo {
// This and the forwarders below pass the caller's out-pointers straight on, so the layer beneath
// fills them and its code comes back as it is. Calls which that layer makes on itself do not
// return through a derived layer's overrides.
std::int32_t ForwardingOsLayer::OpenFolder(const std::string& path, FileHandle* folder) {
  return next_.OpenFolder(path, folder);
}
std::int32_t ForwardingOsLayer::Open(FileHandle folder, const std::string& path, OpenMode mode,
                                     Links links, std::uint32_t permissions, FileHandle* file,
                                     bool* created, OpenRefusal* why) {
  return next_.Open(folder, path, mode, links, permissions, file, created, why);
}
std::int32_t ForwardingOsLayer::GiveFile(FileHandle file, std::uint64_t owner,
                                         std::uint64_t group) {
  return next_.GiveFile(file, owner, group);
}
std::int32_t ForwardingOsLayer::SetPermissions(FileHandle file, std::uint32_t permissions) {
  return next_.SetPermissions(file, permissions);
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
std::int32_t ForwardingOsLayer::Remove(FileHandle folder, const std::string& path,
                                       const FileId& id) {
  return next_.Remove(folder, path, id);
}
std::int32_t ForwardingOsLayer::KindOfName(const std::string& path, FileKind* kind) {
  return next_.KindOfName(path, kind);
}
std::int32_t ForwardingOsLayer::SyncFolderOf(FileHandle folder, const std::string& path) {
  return next_.SyncFolderOf(folder, path);
}

std::int32_t ForwardingOsLayer::NamesInAnyCase(FileHandle folder,
                                               const std::vector<std::string>& paths,
                                               std::vector<std::string>* names) {
  return next_.NamesInAnyCase(folder, paths, names);
}

namespace {

// The handler that EndStartUp falls back on. Its null is a constant initializer, set before any
// constructor runs, so it cannot overwrite what StartUpWatch stores.
std::terminate_handler handler_before_start = nullptr;

// Where it watches (a program's whole run), what ends the program uncaught
// is memory run short: bad_alloc, or no exception at all, when the
// exception itself could not be made.  Nothing here allocates.
[[noreturn]] void EndStartUp() noexcept {
  const std::type_info* active = abi::__cxa_current_exception_type();
  // typeid compares exact types, not bases, so bad_array_new_length is named although it derives
  // from bad_alloc.
  if (active == nullptr || *active == typeid(std::bad_alloc) ||
      *active == typeid(std::bad_array_new_length)) {
#ifdef __GLIBC__
    // glibc keeps this name itself, so it can be had before main has seen its arguments.
    SayOutOfMemory(program_invocation_short_name);
#else
    SayOutOfMemory("zelvo");
#endif
    // _Exit runs no destructors or atexit handlers, which might need memory or objects not yet
    // made.
    std::_Exit(1);
  }
  // Other exceptions go to the earlier handler; abort follows if there was none or if it returns,
  // as a terminate handler must not return.
  if (handler_before_start != nullptr) handler_before_start();
  std::abort();
}

// Installed before every other static object of the program is made.
struct StartUpWatch {
  StartUpWatch() noexcept { handler_before_start = std::set_terminate(&EndStartUp); }
};
// 101 is the earliest priority open to programs, since 0 to 100 are reserved for the
// implementation.
[[gnu::init_priority(101)]] StartUpWatch start_up_watch;

}  // namespace

// Written in pieces with fputs, so that no joined string has to be built.
void SayOutOfMemory(const char* program) noexcept {
  std::fputs(program, stderr);
  std::fputs(": ", stderr);
  std::fputs(kOutOfMemoryMessage, stderr);
  std::fputs(".\n", stderr);
}

void KeepStartUpWatch() noexcept {
  // Takes the watch back if another handler was set since start-up, and keeps that one as the
  // fallback. Without the test, a second call would store EndStartUp as its own fallback, and it
  // would call itself without end.
  if (std::get_terminate() != &EndStartUp) handler_before_start = std::set_terminate(&EndStartUp);
}

// Scopes nest and must end in reverse order: with A installed and then B, B's end brings back A,
// and A's end the layer before it.
ScopedOsLayer::ScopedOsLayer(OsLayer& layer) : previous_(os_internal::current_layer) {
  os_internal::current_layer = &layer;
}

ScopedOsLayer::~ScopedOsLayer() { os_internal::current_layer = previous_; }

}  // namespace zelvo
