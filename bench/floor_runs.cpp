#include "bench/floor_runs.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <stdexcept>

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
// lock; a new file that existed is emptied) and closed in the same order,
// the new ones flushed first and then their folder.
class Files {
 public:
  enum Role { kOldIndex, kOldAlbum, kOldSong, kNewIndex, kNewAlbum, kNewSong, kRoles };

  Files(OsLayer& os, const std::string& folder, const std::string& base)
      : os_(os), stem_(folder + "/" + base) {}

  ~Files() {
    for (std::size_t role = 0; role < kRoles; ++role) {
      if (open_[role]) os_.Close(files_[role]);  // a failed run
    }
  }
  Files(const Files&) = delete;
  Files& operator=(const Files&) = delete;

  // Returns the size the file had when it was opened.
  std::uint64_t Open(Role role) {
    static constexpr std::array<const char*, kRoles> kExtensions = {".ndx", ".alb", ".sng",
                                                                    ".dx",  ".cd",  ".sg"};
    bool create = role >= kNewIndex;
    std::string path = stem_ + kExtensions[role];
    FileHandle file = 0;
    bool created = false;
    OpenRefusal why = OpenRefusal::kNone;
    Check(os_.Open(path, create ? OpenMode::kNew : OpenMode::kExisting,
                   create ? Links::kRefuse : Links::kFollow, &file, &created, &why),
          "open");
    files_[role] = file;
    open_[role] = true;
    FileInfo info;
    Check(os_.Stat(file, &info), "stat");
    Check(os_.Lock(file), "lock");
    if (create && !created) Check(os_.Truncate(file, 0), "truncate");
    return info.size;
  }

  FileHandle file(Role role) const { return files_[role]; }

  void CloseAll() {
    for (std::size_t role = 0; role < kRoles; ++role) {
      if (role >= kNewIndex) Check(os_.Sync(files_[role]), "sync");
      std::int32_t code = os_.Close(files_[role]);
      open_[role] = false;
      Check(code, "close");
    }
    Check(os_.SyncFolderOf(stem_), "sync folder");
  }

 private:
  OsLayer& os_;
  std::string stem_;
  std::array<FileHandle, kRoles> files_ = {};
  std::array<bool, kRoles> open_ = {};
};

void ReadAt(OsLayer& os, FileHandle file, void* buffer, std::size_t count, std::uint64_t offset) {
  std::size_t done = 0;
  Check(os.ReadAt(file, buffer, count, offset, &done), "read");
  if (done != count) throw std::runtime_error("short read");
}

void WriteAt(OsLayer& os, FileHandle file, const void* buffer, std::size_t count,
             std::uint64_t offset) {
  std::size_t done = 0;
  Check(os.WriteAt(file, buffer, count, offset, &done), "write");
  if (done != count) throw std::runtime_error("short write");
}

std::uint64_t SizeOf(OsLayer& os, FileHandle file) {
  std::uint64_t size = 0;
  Check(os.Size(file, &size), "size");
  return size;
}

// Appends one record where the file's size says it ends.
void Append(OsLayer& os, FileHandle file, const void* record, std::size_t size) {
  WriteAt(os, file, record, size, SizeOf(os, file) / size * size);
}

}  // namespace

void FloorRun(const CollectionPlan& plan, const std::string& folder, const std::string& base,
              OsLayer& os) {
  Files files(os, folder, base);
  files.Open(Files::kOldIndex);
  files.Open(Files::kOldAlbum);
  files.Open(Files::kOldSong);
  SizeOf(os, files.file(Files::kOldIndex));  // the index's record count
  files.Open(Files::kNewIndex);
  files.Open(Files::kNewAlbum);
  files.Open(Files::kNewSong);

  FileHandle old_index = files.file(Files::kOldIndex);
  FileHandle old_album = files.file(Files::kOldAlbum);
  FileHandle old_song = files.file(Files::kOldSong);
  FileHandle new_index = files.file(Files::kNewIndex);
  FileHandle new_album = files.file(Files::kNewAlbum);
  FileHandle new_song = files.file(Files::kNewSong);

  IndexRecord index{};
  AlbumRecord10 album{};
  AlbumRecord12 new_album_record{};
  SongRecord10 song{};
  SongRecord12 new_song_record{};
  std::uint64_t i = 0;
  for (const IndexEntry& entry : plan.index) {
    ReadAt(os, old_index, &index, sizeof index, i++ * sizeof index);
    SizeOf(os, new_album);  // AlbumNo
    SizeOf(os, new_song);   // FirstSongNo
    ReadAt(os, old_album, &album, sizeof album,
           static_cast<std::uint64_t>(entry.album_no) * sizeof album);
    SizeOf(os, new_song);  // the album's FirstSongNo
    auto first = static_cast<std::uint64_t>(entry.first_song_no);
    for (std::int32_t k = 0; k < entry.song_count; ++k) {
      ReadAt(os, old_song, &song, sizeof song,
             (first + static_cast<std::uint64_t>(k)) * sizeof song);
      Append(os, new_song, &new_song_record, sizeof new_song_record);
    }
    Append(os, new_album, &new_album_record, sizeof new_album_record);
    Append(os, new_index, &index, sizeof index);
  }
  files.CloseAll();
}

void BulkCopyRun(const CollectionPlan& plan, const std::string& folder, const std::string& base,
                 OsLayer& os, std::vector<char>& buffer) {
  const std::array<std::uint64_t, 3> new_sizes = {
      static_cast<std::uint64_t>(plan.index.size()) * sizeof(IndexRecord),
      static_cast<std::uint64_t>(plan.albums) * sizeof(AlbumRecord12),
      static_cast<std::uint64_t>(plan.songs) * sizeof(SongRecord12)};

  Files files(os, folder, base);
  std::array<std::uint64_t, 3> old_sizes = {
      files.Open(Files::kOldIndex), files.Open(Files::kOldAlbum), files.Open(Files::kOldSong)};
  std::uint64_t need = old_sizes[0] + old_sizes[1] + old_sizes[2];
  for (std::uint64_t size : new_sizes) need = std::max(need, size);
  if (buffer.size() < need) buffer.resize(need);

  std::uint64_t at = 0;
  for (int role : {Files::kOldIndex, Files::kOldAlbum, Files::kOldSong}) {
    ReadAt(os, files.file(static_cast<Files::Role>(role)), buffer.data() + at, old_sizes[role], 0);
    at += old_sizes[role];
  }
  files.Open(Files::kNewIndex);
  files.Open(Files::kNewAlbum);
  files.Open(Files::kNewSong);
  for (int role : {Files::kNewIndex, Files::kNewAlbum, Files::kNewSong}) {
    WriteAt(os, files.file(static_cast<Files::Role>(role)), buffer.data(),
            new_sizes[role - Files::kNewIndex], 0);
  }
  files.CloseAll();
}

}  // namespace zelvo::bench
