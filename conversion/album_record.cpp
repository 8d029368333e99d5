// An album of the old album file becomes an album of the new one.
#include "conversion/conversion.h"
#include "conversion/fields.h"
#include "conversion/file_set.h"
#include "conversion/passes.h"

namespace zelvo {

// Builds a new album in the buffers: the index record's AlbumNo picks the old album to read, and
// the writer fills NewAlbum from both records. A problem at either step goes to Answer: kRaise
// rethrows it, and any other answer returns without calling AlbumRead, with false if the record is
// left out.
bool IndexPass::BuildAlbumRecord() {
  std::int32_t album_no = 0;
  try {
    album_no = ReadNumberField(buffers_.OldIndex.AlbumNo);
  } catch (const EConvertError& e) {
    if (Answer(Problem(PassStep::kAlbumNo, e)) == ProblemAnswer::kRaise) throw;
    return !left_out_;
  }
  bool at_seek = true;
  try {
    SeekRecord(files_.OldAlbum, album_no);
    CheckIo();
    // An error before this line is told as a failed seek, one after it as a failed read: album 7
    // of 4 fails in the read.
    at_seek = false;
    ReadRecord(files_.OldAlbum, &buffers_.OldAlbum);
    CheckIo();
  } catch (const EInOutError& e) {
    PassProblem problem = Problem(PassStep::kAlbum, e);
    problem.album_no = album_no;
    problem.at_seek = at_seek;
    if (Answer(problem) == ProblemAnswer::kRaise) throw;
    return !left_out_;
  }
  writer_.AlbumRead(buffers_.OldIndex, buffers_.OldAlbum);
  return true;
}

void ConversionWriter::AlbumRead(const IndexRecord& old_index, const AlbumRecord10& old_album) {
  AlbumRecord12& album = buffers_.NewAlbum;
  CopyWithCut(album.AlbumText1, 30, old_album.AlbumText1);
  CopyWithCut(album.AlbumText2, 50, old_album.AlbumText2);
  CopyWithCut(album.AlbumText3, 25, old_album.AlbumText3);
  // No old field feeds this one: each new album gets the single character '0'.
  album.AlbumText12.length = 1;
  album.AlbumText12.chars[0] = '0';
  CopyWithCut(album.AlbumText4, 20, old_album.AlbumText4);
  CopyWithCut(album.AlbumText5, 15, old_album.AlbumText5);
  CopyWithCut(album.AlbumText6, 10, old_album.AlbumText6);
  CopyWithCut(album.AlbumText7, 6, old_album.AlbumText7);
  CopyWithCut(album.AlbumText8, 1, old_album.AlbumText8);
  album.AlbumByte1 = old_album.AlbumByte1;
  album.AlbumByte2 = 0;
  CopyWithCut(album.AlbumText9, 15, old_album.AlbumText9);
  CopyWithCut(album.AlbumText10, 15, old_album.AlbumText10);
  CopyWithCut(album.AlbumText11, 8, old_album.AlbumText11);
  album.Mark = old_index.Mark;
  // The old FirstSongNo is not carried over, as the songs are numbered anew.
  WriteNumberField(album.FirstSongNo, NextSongNo());
  CopyWithCut(album.SongCount, 3, old_index.SongCount);
}

}  // namespace zelvo
