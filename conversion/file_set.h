// Naming, opening and closing the six files of a collection.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "conversion/conversion.h"

namespace zelvo {

// The six paths of a collection: folder joined with base name + extension.
struct CollectionNames {
  std::string OldIndex, OldAlbum, OldSong;
  std::string NewIndex, NewAlbum, NewSong;
};
CollectionNames BuildCollectionNames(const std::string& folder, const std::string& bare_name);

// Throws ELimitError for an album that starts at new song first_song.
[[noreturn]] void RaiseFirstSongLimit(std::int64_t first_song);

// Throws ELimitError when an album that starts at new song first_song is
// past what the new FirstSongNo can hold.  Inline: it is asked of every
// album.
inline void CheckFirstSongLimit(std::int64_t first_song) {
  if (first_song > kMaxFirstSongNo) [[unlikely]]
    RaiseFirstSongLimit(first_song);
}

// The roles of the old and of the new files, each in the order in which a
// run opens them.
inline constexpr FileRole kOldRoles[] = {FileRole::kOldIndex, FileRole::kOldAlbum,
                                         FileRole::kOldSong};
inline constexpr FileRole kNewRoles[] = {FileRole::kNewIndex, FileRole::kNewAlbum,
                                         FileRole::kNewSong};

// The variable of files, and the name of names, of the file of role.
// REQUIRES: role is not kNone.
inline RecordFile& FileOf(FileSet& files, FileRole role) {
  switch (role) {
    case FileRole::kOldIndex: return files.OldIndex;
    case FileRole::kOldAlbum: return files.OldAlbum;
    case FileRole::kOldSong: return files.OldSong;
    case FileRole::kNewIndex: return files.NewIndex;
    case FileRole::kNewAlbum: return files.NewAlbum;
    case FileRole::kNewSong:
    case FileRole::kNone: break;
  }
  return files.NewSong;
}
const std::string& NameOf(const CollectionNames& names, FileRole role);

// How a file of the collection is opened: OpenExisting, OpenNew, ProbeNew
// or OpenToCompare.
using OpenWay = void (*)(RecordFile& file, std::uint32_t record_size,
                         std::span<const RecordFile* const> apart_from);

// Names the file of role after names and opens it as open does, at its
// record size, never as one of the old files that files has open in another
// role (a file reached again through a link would be read, or written, in
// two roles).  The outcome is pending (PendingIoError); returns the file.
RecordFile& OpenInSet(FileSet& files, const CollectionNames& names, FileRole role, OpenWay open);

// Closes the old index, album and song files, in this order, each checked.
void CloseOldFiles(FileSet& files);

// The new files' names as the disk has them, once the old files are open:
// where the old index was found in another case than named, the new names
// take its case (music.ndx found for MUSIC.alb: music.dx, .cd, .sg); a
// file whose name differs only in case from a new name is the new file, so
// that a collection never has two sets.  Throws EInOutError (5) when two
// files would each be one new file, and the look's own failure when the
// folder's names cannot be read (then before any new file is opened).
void TakeNewNamesFromTheDisk(CollectionNames& names, const HeldFolder& folder);

// Opens the collection's folder and holds it in files, so that every file
// of the run is reached through it.  Throws EInOutError, named after the
// old index, when it cannot be opened (3: no such folder).
void HoldCollectionFolder(FileSet& files, const std::string& folder, const CollectionNames& names);

// Closes whatever is still open after a failure, the held folder last;
// failures of these closes are dropped.
void ReleaseFileSet(FileSet& files) noexcept;

}  // namespace zelvo
