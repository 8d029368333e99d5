// The loop over the old index: one pass per old index record.
#include <string>

#include "conversion/conversion.h"
#include "conversion/fields.h"
#include "conversion/file_set.h"
#include "storage/decimal.h"

namespace zelvo {
namespace {

// Closes whatever the run leaves open: nothing after a good run, the files
// opened so far after a failure, so that the next run can open them again.
class ReleaseAtExit {
 public:
  explicit ReleaseAtExit(FileSet& files) : files_(files) {}
  ~ReleaseAtExit() { ReleaseFileSet(files_); }
  ReleaseAtExit(const ReleaseAtExit&) = delete;
  ReleaseAtExit& operator=(const ReleaseAtExit&) = delete;

 private:
  FileSet& files_;
};

// The new song file's record count, which is where the pass's album starts.
std::int32_t NextSongNo(FileSet& files) {
  std::int32_t count = RecordCount(files.NewSong);
  CheckIo();
  if (count > kMaxFirstSongNo) {
    throw ELimitError("Too many songs for version 1.2x: album starts at song " +
                      IntegerToText(count) + " (at most " + IntegerToText(kMaxFirstSongNo) + ")");
  }
  return count;
}

void ConvertIndexRecord(FileSet& files, RecordBuffers& buffers, std::uint16_t i) {
  IndexRecord& old_index = buffers.OldIndex;
  IndexRecord& new_index = buffers.NewIndex;

  SeekRecord(files.OldIndex, i);
  CheckIo();
  ReadRecord(files.OldIndex, &old_index);
  CheckIo();

  CopyWithCut(new_index.IndexText1, 30, old_index.IndexText1);
  CopyWithCut(new_index.IndexText2, 50, old_index.IndexText2);
  CopyWithCut(new_index.IndexText3, 10, old_index.IndexText3);
  new_index.Mark = old_index.Mark;
  std::int32_t album_no = RecordCount(files.NewAlbum);
  CheckIo();
  WriteNumberField(new_index.AlbumNo, album_no);
  WriteNumberField(new_index.FirstSongNo, NextSongNo(files));
  CopyWithCut(new_index.SongCount, 3, old_index.SongCount);

  BuildAlbumRecord(old_index, files, buffers);
  ConvertSongs(old_index, files, buffers);
  AppendAlbumRecord(files, buffers);

  std::int32_t index_no = RecordCount(files.NewIndex);
  CheckIo();
  SeekRecord(files.NewIndex, index_no);
  CheckIo();
  WriteRecord(files.NewIndex, &new_index);
  CheckIo();
}

}  // namespace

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
  std::int32_t album_no = RecordCount(files.NewAlbum);
  CheckIo();
  SeekRecord(files.NewAlbum, album_no);
  CheckIo();
  WriteRecord(files.NewAlbum, &buffers.NewAlbum);
  CheckIo();
}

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

    std::int32_t song_no = RecordCount(files.NewSong);
    CheckIo();
    SeekRecord(files.NewSong, song_no);
    CheckIo();
    WriteRecord(files.NewSong, &buffers.NewSong);
    CheckIo();
  }
}

void ConversionRun(FileSet& files, const std::string& folder, const std::string& bare_name,
                   const ProgressReceiver& progress, ConversionSummary* summary) {
  CollectionNames names = BuildCollectionNames(folder, bare_name);
  ReleaseAtExit release(files);

  OpenOldFiles(files, names);
  // The count is taken before the new files exist, so that a collection the
  // new format cannot number leaves them alone.
  std::int32_t n = RecordCount(files.OldIndex);
  CheckIo();
  if (n > kMaxAlbums) {
    throw ELimitError("Too many albums for version 1.2x: " + IntegerToText(n) + " (at most " +
                      IntegerToText(kMaxAlbums) + ")");
  }
  CreateNewFiles(files, names);

  RecordBuffers buffers;  // all zero: nothing of an earlier collection leaks in
  // An empty index still makes one pass, whose read fails at the end of the
  // file.
  auto last = static_cast<std::uint16_t>(n - 1);
  for (std::uint16_t i = 0;; ++i) {
    ConvertIndexRecord(files, buffers, i);
    if (progress) progress(static_cast<std::uint16_t>((static_cast<std::int32_t>(i) + 1) * 100 / n));
    if (i == last) break;
  }

  if (summary != nullptr) {
    summary->albums = n;
    summary->songs = RecordCount(files.NewSong);
    CheckIo();
  }
  CloseFileSet(files);
}

}  // namespace zelvo
