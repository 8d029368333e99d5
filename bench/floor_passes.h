// The calls of a conversion's passes, and nothing else: what every floor
// makes between opening the six files and closing them.
//
// Calls stands for the way the floor reaches the system: Read(file, buffer,
// size, offset) and Write(...) move one record at its offset, Size(file)
// gives a file's size in bytes.  Each is one call; each throws at a failed
// or short one.
#pragma once

#include <cstdint>

#include "bench/collection_generator.h"
#include "conversion/records.h"

namespace zelvo::bench {

// The six files of a run, in the order they are opened.
enum FloorFile { kOldIndex, kOldAlbum, kOldSong, kNewIndex, kNewAlbum, kNewSong, kFloorFiles };

inline constexpr const char* kFloorExtensions[kFloorFiles] = {".ndx", ".alb", ".sng",
                                                              ".dx",  ".cd",  ".sg"};

// What the passes stand for: the conversion, the check (the old records
// read, nothing written, no size asked), or the verification (each old
// record read, and each new record read where the conversion would write
// it, positions counted as the new files' records are).
enum class FloorMode { kConvert, kCheck, kVerify };

// Every pass's calls, as the conversion makes them: the index record read,
// the new album and song files' sizes for the new index record, the album
// read, the new song file's size for the new album record, each song read
// and appended where the new song file's size says it ends, then the album
// and the index record appended.  The check and the verification make the
// same reads, without the sizes and the writes.
template <FloorMode kMode, typename Calls>
void FloorPasses(const CollectionPlan& plan, Calls& calls) {
  IndexRecord index{};
  AlbumRecord10 album{};
  AlbumRecord12 new_album{};
  SongRecord10 song{};
  SongRecord12 new_song{};
  std::uint64_t written[kFloorFiles] = {};
  auto size = [&](FloorFile file) {
    if constexpr (kMode == FloorMode::kConvert) calls.Size(file);
  };
  auto append = [&](FloorFile file, void* record, std::uint64_t bytes) {
    if constexpr (kMode == FloorMode::kConvert) {
      calls.Write(file, record, bytes, calls.Size(file) / bytes * bytes);
    } else if constexpr (kMode == FloorMode::kVerify) {
      calls.Read(file, record, bytes, written[file]++ * bytes);
    }
  };
  std::uint64_t i = 0;
  for (const IndexEntry& entry : plan.index) {
    calls.Read(kOldIndex, &index, sizeof index, i++ * sizeof index);
    size(kNewAlbum);  // AlbumNo
    size(kNewSong);   // FirstSongNo
    calls.Read(kOldAlbum, &album, sizeof album,
               static_cast<std::uint64_t>(entry.album_no) * sizeof album);
    size(kNewSong);  // the album's FirstSongNo
    auto first = static_cast<std::uint64_t>(entry.first_song_no);
    for (std::int32_t k = 0; k < entry.song_count; ++k) {
      calls.Read(kOldSong, &song, sizeof song,
                 (first + static_cast<std::uint64_t>(k)) * sizeof song);
      append(kNewSong, &new_song, sizeof new_song);
    }
    append(kNewAlbum, &new_album, sizeof new_album);
    append(kNewIndex, &index, sizeof index);
  }
}

// A whole run's calls on files (a class of the floor's own, with Open(file,
// mode), ListFolder(), Size(file) and CloseAll(mode) beside the transfers): the six files
// opened, the old files counted, every pass, and the files closed.
template <typename Files>
void FloorRunOn(Files& files, const CollectionPlan& plan, FloorMode mode) {
  for (FloorFile role : {kOldIndex, kOldAlbum, kOldSong}) files.Open(role, mode);
  files.ListFolder();  // the names of the folder, in any case
  // The record counts of the old files: the index's for the conversion;
  // every one for the check and the verification, which measure a record's
  // numbers against them.
  files.Size(kOldIndex);
  if (mode != FloorMode::kConvert) {
    files.Size(kOldAlbum);
    files.Size(kOldSong);
  }
  for (FloorFile role : {kNewIndex, kNewAlbum, kNewSong}) files.Open(role, mode);
  switch (mode) {
    case FloorMode::kConvert: FloorPasses<FloorMode::kConvert>(plan, files); break;
    case FloorMode::kCheck: FloorPasses<FloorMode::kCheck>(plan, files); break;
    case FloorMode::kVerify:
      FloorPasses<FloorMode::kVerify>(plan, files);
      files.Size(kNewSong);  // the sizes compared at the end
      break;
  }
  files.CloseAll(mode);
}

}  // namespace zelvo::bench
