// The songs of an index record become songs of the new song file.
#include "conversion/conversion.h"
#include "conversion/fields.h"
#include "conversion/file_set.h"
#include "conversion/passes.h"

namespace zelvo {

inline void ConversionWriter::ConvertSong(const SongRecord10& old_song) {
  SongRecord12& song = buffers_.NewSong;
  CopyWithCut(song.SongText1, 50, old_song.SongText1);
  CopyWithCut(song.SongText2, 30, old_song.SongText2);
  CopyWithCut(song.SongText3, 5, old_song.SongText3);
  CopyWithCut(song.SongText4, 1, old_song.SongText4);
  CopyWithCut(song.SongText5, 1, old_song.SongText5);
  CopyWithCut(song.SongText6, 3, old_song.SongText6);
}

inline void ConversionWriter::SongRead(const SongRecord10& old_song) {
  if (fills_songs_) ConvertSong(old_song);
  Append(NewFile::kSong, &buffers_.NewSong);
  ++songs_appended_;
}

inline bool IndexPass::ReadSong(const SongRun& run, std::int32_t k) {
  const std::int32_t song_no = OldSongNumber(run.first, k);
  bool at_seek = true;
  try {
    SeekRecord(files_.OldSong, song_no);
    CheckIo();
    at_seek = false;
    ReadRecord(files_.OldSong, &buffers_.OldSong);
    CheckIo();
  } catch (const EInOutError& e) {
    return SongProblem(run, k, at_seek, e);
  }
  return true;
}

bool IndexPass::SongProblem(const SongRun& run, std::int32_t k, bool at_seek,
                            const EInOutError& e) {
  PassProblem problem = Problem(PassStep::kSong, e);
  problem.at_seek = at_seek;
  problem.song_count = run.parsed;
  problem.songs = run.count;
  problem.first_song = run.first;
  problem.song = k;
  problem.song_no = OldSongNumber(run.first, k);
  if (Answer(problem) == ProblemAnswer::kRaise) throw;
  return false;
}

bool IndexPass::ReadFirstSongNo(SongRun& run) {
  try {
    run.first = ReadNumberField(buffers_.OldIndex.FirstSongNo);
  } catch (const EConvertError& e) {
    if (Answer(Problem(PassStep::kFirstSongNo, e)) == ProblemAnswer::kRaise) throw;
    return false;
  }
  return true;
}

void IndexPass::ConvertSongs() {
  SongRun run;
  try {
    run.parsed = ReadNumberField(buffers_.OldIndex.SongCount);
  } catch (const EConvertError& e) {
    if (Answer(Problem(PassStep::kSongCount, e)) == ProblemAnswer::kRaise) throw;
    return;
  }
  run.count = SongsToConvert(run.parsed);
  if (run.count == 0) return;  // FirstSongNo is then never read

  // Read only where there are songs; nothing in the loop changes it.
  if (!ReadFirstSongNo(run)) return;
  if (policy_.LeavesOut()) {
    // A record that may be left out has its run measured against the old
    // song file before any of its songs is written: the first song outside
    // is read as the loop would read it, and fails there.
    std::int32_t outside = FirstSongOutside(run.first, run.count, old_.songs);
    if (outside != 0 && !ReadSong(run, outside)) return;
  }
  std::int32_t k = 1;
  if (RecordFile* new_songs = writer_.WrittenSongFile()) {
    // The run writes its own new song file: the songs are read and
    // appended in one run of record operations.
    std::int32_t appended = 0;
    const RecordRunStop stop = ReadAndAppendRecords(
        files_.OldSong, OldSongNumber(run.first, 1), run.count, &buffers_.OldSong, *new_songs,
        &buffers_.NewSong, [this] { writer_.ConvertSong(buffers_.OldSong); }, &appended);
    writer_.SongsAppended(appended);
    songs_written_ += appended;
    k += appended;
    if (stop == RecordRunStop::kRead) {
      try {
        RaisePendingIoError();
      } catch (const EInOutError& e) {
        SongProblem(run, k, false, e);
      }
      return;
    }
    if (stop == RecordRunStop::kAppend) RaisePendingIoError();  // as one song's append raises it
    if (stop == RecordRunStop::kDone) return;
    // Not taken: song by song below, where the song's own operations fail.
  }
  for (; k <= run.count; ++k) {
    if (!ReadSong(run, k)) return;
    writer_.SongRead(buffers_.OldSong);
    ++songs_written_;
  }
}

}  // namespace zelvo
