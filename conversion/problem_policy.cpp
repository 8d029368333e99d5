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

namespace {

// Whether error is what the positioning at, or the read of, record number
// `number` of an old file of `records` whole records fails with when the
// record is not there: before the start, or past the end.  Anything else,
// such as a failing device, is the file's fault and not the record's.
bool MissingRecord(const Exception* error, bool at_seek, std::int32_t number,
                   std::int32_t records) {
  const auto* io_error = dynamic_cast<const EInOutError*>(error);
  if (io_error == nullptr) return false;
  if (at_seek) return number < 0 && io_error->Code() == io::kNegativeSeek;
  return number >= records && io_error->Code() == io::kReadBeyondEnd;
}

}  // namespace

bool IsRecordDamage(const PassProblem& problem) {
  switch (problem.step) {
    case PassStep::kAlbumNo:
    case PassStep::kSongCount:
    case PassStep::kFirstSongNo: return true;
    case PassStep::kAlbum:
      return MissingRecord(problem.error, problem.at_seek, problem.album_no, problem.old.albums);
    case PassStep::kSong:
      return problem.songs_written == 0 &&
             MissingRecord(problem.error, problem.at_seek, problem.song_no, problem.old.songs);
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
