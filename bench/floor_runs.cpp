/*
 * Replays a conversion's file traffic through a given OsLayer in two ways: record by record, with
 * FloorRunOn driving the calls, or with one transfer per whole file. Both go through one local
 * class that holds the folder and the six handles. Each role must be opened before it is used, and
 * CloseAll comes last and expects all six to be open. A nonzero code or a short transfer throws,
 * and unwinding then closes whatever is still open.
 */
#include "bench/floor_runs.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "bench/floor_passes.h"
#include "conversion/conversion.h"
#include "storage/errors.h"

namespace zelvo::bench {
namespace {

[[noreturn]] void Fail(const std::string& what, std::int32_t code) {
  throw std::runtime_error(what + ": " + IoErrorMessage(code));
}

void Check(std::int32_t code, const char* what) {
  if (code != 0) Fail(what, code);
}

// The six files of a run, opened as the record files open them (open, stat,
// lock; a new file that existed is emptied) in their folder, held open for
// the run, and closed in the same order, the new ones flushed first and
// then their folder.
class Files {
 public:
  Files(OsLayer& os, const std::string& folder, const std::string& base)
      : os_(os), stem_(folder + "/" + base) {
    Check(os_.OpenFolder(folder, &folder_), "open folder");
  }

  // Close codes are ignored here, since this may run while an exception is already unwinding.
  // After a full CloseAll there is nothing left to do.
  ~Files() {
    for (std::size_t role = 0; role < kFloorFiles; ++role) {
      if (open_[role]) os_.Close(files_[role]);  // a failed run
    }
    if (folder_ != kNoFolder) os_.Close(folder_);
  }
  Files(const Files&) = delete;
  Files& operator=(const Files&) = delete;

  // As the conversion opens it, whatever the mode: this floor is the
  // conversion's only.  Returns the size the file had when it was opened.
  std::uint64_t Open(FloorFile role, FloorMode = FloorMode::kConvert) {
    // The unnamed mode parameter is there because FloorRunOn passes one; it changes nothing here.
    bool create = role >= kNewIndex;
    std::string path = stem_ + kFloorExtensions[role];
    FileHandle file = 0;
    bool created = false;
    OpenRefusal why = OpenRefusal::kNone;
    Check(os_.Open(folder_, path, create ? OpenMode::kNew : OpenMode::kExisting,
                   create ? Links::kRefuse : Links::kFollow, 0666, &file, &created, &why),
          "open");
    // Recorded before stat and lock, so that a failure in either still gets the file closed.
    files_[role] = file;
    open_[role] = true;
    FileInfo info;
    Check(os_.Stat(file, &info), "stat");
    Check(os_.Lock(file), "lock");
    // Emptied after the lock is taken; info was filled before, so the size returned is the one
    // from before the truncation.
    if (create && !created) Check(os_.Truncate(file, 0), "truncate");
    return info.size;
  }

  FileHandle file(FloorFile role) const { return files_[role]; }

  void ListFolder() {
    std::vector<std::string> names;
    Check(os_.NamesInAnyCase(folder_, {stem_ + kFloorExtensions[kOldIndex]}, &names),
          "list folder");
  }

  void Read(FloorFile role, void* buffer, std::uint64_t count, std::uint64_t offset) {
    std::size_t done = 0;
    Check(os_.ReadAt(files_[role], buffer, count, offset, &done), "read");
    if (done != count) throw std::runtime_error("short read");
  }

  void Write(FloorFile role, const void* buffer, std::uint64_t count, std::uint64_t offset) {
    std::size_t done = 0;
    Check(os_.WriteAt(files_[role], buffer, count, offset, &done), "write");
    if (done != count) throw std::runtime_error("short write");
  }

  std::uint64_t Size(FloorFile role) {
    std::uint64_t size = 0;
    Check(os_.Size(files_[role], &size), "size");
    return size;
  }

  void CloseAll(FloorMode = FloorMode::kConvert) {
    for (std::size_t role = 0; role < kFloorFiles; ++role) {
      if (role >= kNewIndex) Check(os_.Sync(files_[role]), "sync");
      // The code is checked only after the flag is cleared, or a failed close would be repeated by
      // the destructor.
      std::int32_t code = os_.Close(files_[role]);
      open_[role] = false;
      Check(code, "close");
    }
    Check(os_.SyncFolderOf(folder_, stem_), "sync folder");
    const FileHandle folder = std::exchange(folder_, kNoFolder);
    Check(os_.Close(folder), "close");
  }

 private:
  OsLayer& os_;
  std::string stem_;
  FileHandle folder_ = kNoFolder;
  std::array<FileHandle, kFloorFiles> files_ = {};
  // Tells which handles are live: files_ starts out as zeros, so a handle's own value cannot say.
  std::array<bool, kFloorFiles> open_ = {};
};

}  // namespace

void FloorRun(const CollectionPlan& plan, const std::string& folder, const std::string& base,
              OsLayer& os) {
  Files files(os, folder, base);
  FloorRunOn(files, plan, FloorMode::kConvert);
}

void BulkCopyRun(const CollectionPlan& plan, const std::string& folder, const std::string& base,
                 OsLayer& os, std::vector<char>& buffer) {
  // Ordered index, album, song like the new roles, so that role - kNewIndex picks the size: for
  // kNewSong, 5 - 3 = 2.
  const std::array<std::uint64_t, 3> new_sizes = {
      static_cast<std::uint64_t>(plan.index.size()) * sizeof(IndexRecord),
      static_cast<std::uint64_t>(plan.albums) * sizeof(AlbumRecord12),
      static_cast<std::uint64_t>(plan.songs) * sizeof(SongRecord12)};

  Files files(os, folder, base);
  // A braced list is evaluated left to right, so the files are opened in this order.
  std::array<std::uint64_t, 3> old_sizes = {files.Open(kOldIndex), files.Open(kOldAlbum),
                                            files.Open(kOldSong)};
  // The old files lie end to end in the buffer, while each new file is written from its start.
  // With old sizes 10, 20 and 30 and new sizes 15, 70 and 40, need is max(60, 70) = 70.
  std::uint64_t need = old_sizes[0] + old_sizes[1] + old_sizes[2];
  for (std::uint64_t size : new_sizes) need = std::max(need, size);
  if (buffer.size() < need) buffer.resize(need);

  std::uint64_t at = 0;
  for (FloorFile role : {kOldIndex, kOldAlbum, kOldSong}) {
    files.Read(role, buffer.data() + at, old_sizes[role], 0);
    at += old_sizes[role];
  }
  files.Open(kNewIndex);
  files.Open(kNewAlbum);
  files.Open(kNewSong);
  for (FloorFile role : {kNewIndex, kNewAlbum, kNewSong}) {
    // The bytes are whatever the buffer holds, not converted records; only the amount written
    // matches the new file.
    files.Write(role, buffer.data(), new_sizes[role - kNewIndex], 0);
  }
  files.CloseAll();
}

}  // namespace zelvo::bench
