// The steps of one pass over the old index, for the conversion's own files.
//
// Within a pass they run in this order: the new index record is filled
// (its AlbumNo and FirstSongNo from the new files' record counts), then
// BuildAlbumRecord, ConvertSongs and AppendAlbumRecord, then the new index
// record is appended.  Only AppendAlbumRecord writes the new album file, and
// nothing writes the new song file between the FirstSongNo of the index
// record and ConvertSongs, so both FirstSongNo fields name the album's first
// song.
#pragma once

#include "conversion/conversion.h"
#include "conversion/records.h"

namespace zelvo {

// The record buffers of a run.  They start all zero and are rewritten field
// by field, so a field's bytes past its current length keep what a longer
// value of an earlier record of the same run left there.
struct RecordBuffers {
  IndexRecord OldIndex{};
  IndexRecord NewIndex{};
  AlbumRecord10 OldAlbum{};
  AlbumRecord12 NewAlbum{};
  SongRecord10 OldSong{};
  SongRecord12 NewSong{};
};

// One pass's album steps.  BuildAlbumRecord reads the old album that the old
// index record names and fills buffers.NewAlbum; AppendAlbumRecord appends
// it to the new album file.  ConvertSongs, called between them, reads the
// index record's songs and appends their conversions to the new song file.
void BuildAlbumRecord(const IndexRecord& old_index, FileSet& files, RecordBuffers& buffers);
void ConvertSongs(const IndexRecord& old_index, FileSet& files, RecordBuffers& buffers);
void AppendAlbumRecord(FileSet& files, RecordBuffers& buffers);

}  // namespace zelvo
