// An album of the old album file becomes an album of the new one.
#include "conversion/conversion.h"
#include "conversion/fields.h"
#include "conversion/file_set.h"
#include "conversion/passes.h"

namespace zelvo {

void BuildAlbumRecord(const IndexRecord& old_index, FileSet& files, RecordBuffers& buffers) {
  const AlbumRecord10& old_album = buffers.OldAlbum;
  AlbumRecord12& album = buffers.NewAlbum;

  SeekRecord(files.OldAlbum, ReadNumberField(old_index.AlbumNo));
  CheckIo();
  ReadRecord(files.OldAlbum, &buffers.OldAlbum);
  CheckIo();

  CopyWithCut(album.AlbumText1, 30, old_album.AlbumText1);
  CopyWithCut(album.AlbumText2, 50, old_album.AlbumText2);
  CopyWithCut(album.AlbumText3, 25, old_album.AlbumText3);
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
  WriteNumberField(album.FirstSongNo, NextSongNo(files));
  CopyWithCut(album.SongCount, 3, old_index.SongCount);
}

void AppendAlbumRecord(FileSet& files, RecordBuffers& buffers) {
  AppendRecord(files.NewAlbum, &buffers.NewAlbum);
}

}  // namespace zelvo
