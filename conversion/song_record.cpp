// The songs of an index record become songs of the new song file.
#include "conversion/conversion.h"
#include "conversion/fields.h"
#include "conversion/file_set.h"
#include "conversion/passes.h"

namespace zelvo {

void ConvertSongs(const IndexRecord& old_index, FileSet& files, RecordBuffers& buffers) {
  const SongRecord10& old_song = buffers.OldSong;
  SongRecord12& song = buffers.NewSong;

  std::uint16_t count = SongsToConvert(ReadNumberField(old_index.SongCount));
  for (std::int32_t k = 1; k <= count; ++k) {
    // The first song's number is parsed anew for every song.
    SeekRecord(files.OldSong, OldSongNumber(ReadNumberField(old_index.FirstSongNo), k));
    CheckIo();
    ReadRecord(files.OldSong, &buffers.OldSong);
    CheckIo();

    CopyWithCut(song.SongText1, 50, old_song.SongText1);
    CopyWithCut(song.SongText2, 30, old_song.SongText2);
    CopyWithCut(song.SongText3, 5, old_song.SongText3);
    CopyWithCut(song.SongText4, 1, old_song.SongText4);
    CopyWithCut(song.SongText5, 1, old_song.SongText5);
    CopyWithCut(song.SongText6, 3, old_song.SongText6);

    AppendRecord(files.NewSong, &buffers.NewSong);
  }
}

}  // namespace zelvo
