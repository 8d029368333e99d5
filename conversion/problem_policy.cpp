// Which problems of a pass are an index record's own, and the policy that
// leaves such records out.
#include "conversion/passes.h"
#include "storage/errors.h"

namespace zelvo {

const char* PassProblem::Field() const {
  switch (step) {
    case PassStep::kIndexRecord: return "";
    case PassStep::kFirstSongLimit: return "FirstSongNo";
    case PassStep::kAlbumNo:
    case PassStep::kAlbum: return "AlbumNo";
    case PassStep::kSongCount: return "SongCount";
    case PassStep::kFirstSongNo: return "FirstSongNo";
    case PassStep::kSong: return song == 1 ? "FirstSongNo" : "SongCount";
  }
  return "";
}

bool IsRecordDamage(const PassProblem& problem) {
  switch (problem.step) {
    case PassStep::kAlbumNo:
    case PassStep::kSongCount:
    case PassStep::kFirstSongNo: return true;
    case PassStep::kAlbum: return problem.album_no < 0 || problem.album_no >= problem.old.albums;
    case PassStep::kSong:
      return problem.songs_written == 0 &&
             (problem.song_no < 0 || problem.song_no >= problem.old.songs);
    case PassStep::kIndexRecord:
    case PassStep::kFirstSongLimit: break;
  }
  return false;
}

ProblemAnswer LeaveOutPolicy::Meet(const PassProblem& problem) {
  if (!IsRecordDamage(problem)) return ProblemAnswer::kRaise;
  if (left_out_) left_out_(problem);
  return ProblemAnswer::kLeaveOut;
}

}  // namespace zelvo
