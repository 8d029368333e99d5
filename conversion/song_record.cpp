// The songs of an index record become songs of the new song file.
#include "conversion/conversion.h"
#include "conversion/fields.h"
#include "conversion/file_set.h"

namespace zelvo {

void ConvertSongs(const IndexRecord& old_index, FileSet& files, RecordBuffers& buffers) {
  const SongRecord10& old_song = buffers.OldSong;
  SongRecord12& song = buffers.NewSong;

  // A negative count wraps to a large one, as the old program counted songs
  // in 16 bits.
  auto count = static_cast<std::uint16_t>(ReadNumberField(old_index.SongCount));
  for (std::int32_t k = 1; k <= count; ++k) {
    // The first song's number is parsed anew for every song; the record
    // number wraps as 32-bit arithmetic does, so an overflow seeks negative.
    auto first = static_cast<std::uint32_t>(ReadNumberField(old_index.FirstSongNo));
    auto old_no = static_cast<std::int32_t>(first - 1u + static_cast<std::uint32_t>(k));
    SeekRecord(files.OldSong, old_no);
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
