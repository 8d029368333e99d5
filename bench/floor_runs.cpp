#include "bench/floor_runs.h"

#include <algorithm>
#include <cerrno>
#include <array>
#include <cstdint>
#include <cstring>
#include <stdexcept>

#include "conversion/conversion.h"

namespace zelvo::bench {
namespace {

[[noreturn]] void Fail(const std::string& what, int err) {
  throw std::runtime_error(what + ": " + std::strerror(err));
}

void Check(int err, const char* what) {
  if (err != 0) Fail(what, err);
}

// The six files of a run, opened as the record files open them (open, fstat,
// lock; a new file is created, or opened again and truncated when it
// exists) and closed in the same order, the new ones flushed first and then
// their folder.
class Files {
 public:
  enum Role { kOldIndex, kOldAlbum, kOldSong, kNewIndex, kNewAlbum, kNewSong, kRoles };

  Files(OsLayer& os, const std::string& folder, const std::string& base)
      : os_(os), folder_(folder), stem_(folder + "/" + base) {}

  ~Files() {
    for (int& fd : fds_) {
      if (fd >= 0) os_.Close(fd);  // a failed run; not retried, as ever
      fd = -1;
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
    int fd = -1;
    int err = os_.Open(path, create ? OpenMode::kNew : OpenMode::kExisting, &fd);
    bool existed = create && err == EEXIST;
    if (existed) err = os_.Open(path, OpenMode::kExistingNoLink, &fd);
    if (err != 0) Fail("open " + path, err);
    fds_[role] = fd;
    FileInfo info;
    Check(os_.Stat(fd, &info), "fstat");
    Check(os_.LockWhole(fd), "lock");
    if (existed) Check(os_.Truncate(fd, 0), "ftruncate");
    synced_[role] = create;
    return info.size;
  }

  int fd(Role role) const { return fds_[role]; }

  void CloseAll() {
    for (std::size_t role = 0; role < fds_.size(); ++role) {
      int& fd = fds_[role];
      if (synced_[role]) Check(os_.Sync(fd), "fdatasync");
      int err = os_.Close(fd);
      fd = -1;
      Check(err, "close");
    }
    int folder = -1;
    Check(os_.OpenFolder(folder_, &folder), "open folder");
    int err = os_.Sync(folder);
    Check(os_.Close(folder), "close");
    Check(err, "fsync folder");
  }

 private:
  OsLayer& os_;
  std::string folder_;
  std::string stem_;
  std::array<int, kRoles> fds_ = {-1, -1, -1, -1, -1, -1};
  std::array<bool, kRoles> synced_ = {};  // the new files, flushed before they close
};

void ReadAt(OsLayer& os, int fd, void* buffer, std::size_t count, std::uint64_t offset) {
  std::size_t done = 0;
  Check(os.ReadAt(fd, buffer, count, offset, &done), "pread");
  if (done != count) throw std::runtime_error("short pread");
}

void WriteAt(OsLayer& os, int fd, const void* buffer, std::size_t count, std::uint64_t offset) {
  std::size_t done = 0;
  Check(os.WriteAt(fd, buffer, count, offset, &done), "pwrite");
  if (done != count) throw std::runtime_error("short pwrite");
}

std::uint64_t SizeOf(OsLayer& os, int fd) {
  FileInfo info;
  Check(os.Stat(fd, &info), "fstat");
  return info.size;
}

// Appends one record where the file's size says it ends.
void Append(OsLayer& os, int fd, const void* record, std::size_t size) {
  WriteAt(os, fd, record, size, SizeOf(os, fd) / size * size);
}

}  // namespace

void FloorRun(const CollectionPlan& plan, const std::string& folder, const std::string& base,
              OsLayer& os) {
  Files files(os, folder, base);
  files.Open(Files::kOldIndex);
  files.Open(Files::kOldAlbum);
  files.Open(Files::kOldSong);
  SizeOf(os, files.fd(Files::kOldIndex));  // the index's record count
  files.Open(Files::kNewIndex);
  files.Open(Files::kNewAlbum);
  files.Open(Files::kNewSong);

  int old_index = files.fd(Files::kOldIndex);
  int old_album = files.fd(Files::kOldAlbum);
  int old_song = files.fd(Files::kOldSong);
  int new_index = files.fd(Files::kNewIndex);
  int new_album = files.fd(Files::kNewAlbum);
  int new_song = files.fd(Files::kNewSong);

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
    ReadAt(os, files.fd(static_cast<Files::Role>(role)), buffer.data() + at, old_sizes[role], 0);
    at += old_sizes[role];
  }
  files.Open(Files::kNewIndex);
  files.Open(Files::kNewAlbum);
  files.Open(Files::kNewSong);
  for (int role : {Files::kNewIndex, Files::kNewAlbum, Files::kNewSong}) {
    WriteAt(os, files.fd(static_cast<Files::Role>(role)), buffer.data(),
            new_sizes[role - Files::kNewIndex], 0);
  }
  files.CloseAll();
}

}  // namespace zelvo::bench
