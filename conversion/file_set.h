// Naming, opening and closing the six files of a collection.
#pragma once

#include <string>

#include "conversion/conversion.h"

namespace zelvo {

// The six paths of a collection: folder joined with base name + extension.
struct CollectionNames {
  std::string OldIndex, OldAlbum, OldSong;
  std::string NewIndex, NewAlbum, NewSong;
};
CollectionNames BuildCollectionNames(const std::string& folder, const std::string& bare_name);

// Opens the old index, album and song files, in this order, each checked
// before the next.
void OpenOldFiles(FileSet& files, const CollectionNames& names);

// Creates (or empties) the new index, album and song files, in this order:
// all three are opened, each refused if it is one of the old files under
// another name, before any is emptied.  When that fails, the files it
// created are removed again before the error goes on.
void CreateNewFiles(FileSet& files, const CollectionNames& names);

// Appends record at the end of a new file: at the record number that the
// file's record count gives at that moment, never from a counter of ours.
void AppendRecord(RecordFile& file, const void* record);

// The new song file's record count: where the current pass's album starts
// in it.  Throws ELimitError when the new FirstSongNo cannot hold it.
std::int32_t NextSongNo(FileSet& files);

// Throws ELimitError when an album that starts at new song first_song is
// past what the new FirstSongNo can hold.
void CheckFirstSongLimit(std::int64_t first_song);

// Opens one old file of files as OpenOldFiles does, checked.
void OpenOldFile(FileSet& files, RecordFile& file, const std::string& path,
                 std::uint32_t record_size);

// Closes the six files in the order they were opened, each checked.
void CloseFileSet(FileSet& files);

// Closes whatever is still open after a failure; failures of these closes
// are dropped.
void ReleaseFileSet(FileSet& files) noexcept;

}  // namespace zelvo
