// Naming, opening and closing the six files of a collection.
#pragma once

#include <array>
#include <string>

#include "conversion/conversion.h"

namespace zelvo {

// The six paths of a collection: folder joined with base name + extension.
struct CollectionNames {
  std::string OldIndex, OldAlbum, OldSong;
  std::string NewIndex, NewAlbum, NewSong;
};
CollectionNames BuildCollectionNames(const std::string& folder, const std::string& bare_name);

// Throws ELimitError when an album that starts at new song first_song is
// past what the new FirstSongNo can hold.
void CheckFirstSongLimit(std::int64_t first_song);

// The three old files of files, which no other file of the collection may
// be: what each open is kept apart from.
using OldFileSet = std::array<const RecordFile*, 3>;
inline OldFileSet OldFilesOf(const FileSet& files) {
  return {&files.OldIndex, &files.OldAlbum, &files.OldSong};
}

// Opens one old file of files, checked: never one that files has open in
// another role.
void OpenOldFile(FileSet& files, RecordFile& file, const std::string& path,
                 std::uint32_t record_size);

// Closes the old index, album and song files, in this order, each checked.
void CloseOldFiles(FileSet& files);

// Closes whatever is still open after a failure; failures of these closes
// are dropped.
void ReleaseFileSet(FileSet& files) noexcept;

}  // namespace zelvo
