// The loop over the old index: one pass per old index record.
#include <optional>
#include <string>
#include <utility>

#include "conversion/check.h"
#include "conversion/conversion.h"
#include "conversion/fields.h"
#include "conversion/file_set.h"
#include "conversion/new_files.h"
#include "conversion/passes.h"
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

}  // namespace

PassProblem IndexPass::Problem(PassStep step, const Exception& error) const {
  PassProblem problem;
  problem.index_record = i_;
  problem.step = step;
  problem.error = &error;
  problem.record = &buffers_.OldIndex;
  problem.old = old_;
  problem.songs_written = songs_written_;
  return problem;
}

ProblemAnswer IndexPass::Answer(const PassProblem& problem) {
  ProblemAnswer answer = policy_.Meet(problem);
  // What is written of a record stays written: it cannot be left out then.
  if (answer == ProblemAnswer::kLeaveOut && songs_written_ != 0) answer = ProblemAnswer::kRaise;
  if (answer == ProblemAnswer::kGoOn) gone_past_ = true;
  if (answer == ProblemAnswer::kLeaveOut) left_out_ = true;
  if (answer == ProblemAnswer::kRaise) {
    summary_.stopped_at = DescribePassProblem(problem);
    // Whether a salvage would leave the record out: it measures a record
    // against the old files before it writes any of its songs.
    PassProblem measured = problem;
    measured.songs_written = 0;
    summary_.record_damage = IsRecordDamage(measured);
  }
  return answer;
}

PassOutcome IndexPass::ConvertIndexRecord(std::int32_t i) {
  i_ = i;
  gone_past_ = false;
  left_out_ = false;
  songs_written_ = 0;

  // The file is positioned explicitly in every pass.
  try {
    SeekRecord(files_.OldIndex, i);
    CheckIo();
    ReadRecord(files_.OldIndex, &buffers_.OldIndex);
    CheckIo();
  } catch (const EInOutError& e) {
    if (Answer(Problem(PassStep::kIndexRecord, e)) == ProblemAnswer::kRaise) throw;
    return left_out_ ? PassOutcome::kLeftOut : PassOutcome::kProblems;
  }

  try {
    writer_.IndexRecordRead(buffers_.OldIndex);
  } catch (const ELimitError& e) {
    if (Answer(Problem(PassStep::kFirstSongLimit, e)) == ProblemAnswer::kRaise) throw;
    return PassOutcome::kStop;  // past the limit nothing more is read
  }

  if (BuildAlbumRecord()) ConvertSongs();
  if (left_out_) {
    writer_.LeftOut();
    return PassOutcome::kLeftOut;
  }
  if (gone_past_) return PassOutcome::kProblems;
  writer_.PassDone();
  return PassOutcome::kWhole;
}

void ConversionWriter::IndexRecordRead(const IndexRecord& old_index) {
  if (undoable_) {
    saved_index_ = buffers_.NewIndex;
    saved_album_ = buffers_.NewAlbum;
    saved_song_ = buffers_.NewSong;
  }
  IndexRecord& new_index = buffers_.NewIndex;
  CopyWithCut(new_index.IndexText1, 30, old_index.IndexText1);
  CopyWithCut(new_index.IndexText2, 50, old_index.IndexText2);
  CopyWithCut(new_index.IndexText3, 10, old_index.IndexText3);
  new_index.Mark = old_index.Mark;
  WriteNumberField(new_index.AlbumNo, RecordCount(NewFile::kAlbum));
  WriteNumberField(new_index.FirstSongNo, NextSongNo());
  CopyWithCut(new_index.SongCount, 3, old_index.SongCount);
}

std::int32_t ConversionWriter::NextSongNo() {
  std::int32_t count = RecordCount(NewFile::kSong);
  CheckFirstSongLimit(count);
  return count;
}

void ConversionWriter::PassDone() {
  Append(NewFile::kAlbum, &buffers_.NewAlbum);
  Append(NewFile::kIndex, &buffers_.NewIndex);
}

void ConversionWriter::LeftOut() {
  // Nothing of the record was written; the bytes past the fields' lengths
  // are as the records before it left them.
  buffers_.NewIndex = saved_index_;
  buffers_.NewAlbum = saved_album_;
  buffers_.NewSong = saved_song_;
}

namespace {

// An old file's count before the passes, or 0 where the policy goes past
// its failure.
std::int32_t CountOld(RecordFile& file, StartStep step, ProblemPolicy& rules) {
  std::int32_t count = RecordCount(file);
  if (std::optional<EInOutError> error = TakeIoError()) {
    if (rules.MeetAtStart(step, *error) == ProblemAnswer::kRaise) throw *std::move(error);
    return 0;
  }
  return count;
}

// Opens the old index, album and song files, in this order, each checked
// before the next; false when the policy went past a failure.
bool OpenOldFiles(FileSet& files, const CollectionNames& names, ProblemPolicy& rules) {
  bool all = true;
  for (FileRole role : kOldRoles) {
    OpenInSet(files, names, role, OpenExisting);
    if (std::optional<EInOutError> error = TakeIoError()) {
      if (rules.MeetAtStart(StartStep::kOpenOld, *error) == ProblemAnswer::kRaise) {
        throw *std::move(error);
      }
      all = false;
    }
  }
  return all;
}

}  // namespace

void ConversionRun(FileSet& files, const std::string& folder, const std::string& bare_name,
                   const ProgressReceiver& progress, ConversionSummary* summary,
                   ProblemPolicy* policy, NewFiles* new_files) {
  RaisePolicy raise;
  ProblemPolicy& rules = policy != nullptr ? *policy : raise;
  WrittenNewFiles written;
  NewFiles& out = new_files != nullptr ? *new_files : written;
  CollectionNames names = BuildCollectionNames(folder, bare_name);
  ReleaseAtExit release(files);

  HoldCollectionFolder(files, folder, names);
  if (!OpenOldFiles(files, names, rules)) return;
  TakeNewNamesFromTheDisk(names, files.Folder);
  // The count is taken before the new files exist, so that a collection the
  // new format cannot number leaves them alone.
  OldRecordCounts old;
  old.index = CountOld(files.OldIndex, StartStep::kCountIndex, rules);
  if (summary != nullptr) summary->index_records = old.index;
  if (old.index > kMaxAlbums) {
    throw ELimitError(ELimitError::Limit::kAlbumCount, AlbumLimitMessage(old.index));
  }
  if (rules.CountsOldFiles()) {
    // What a record's numbers are measured against when it may be left out.
    old.albums = CountOld(files.OldAlbum, StartStep::kCountOld, rules);
    old.songs = CountOld(files.OldSong, StartStep::kCountOld, rules);
    old.counted = true;
  }
  out.Open(files, names);

  ConversionSummary own;  // when the caller wants none
  ConversionSummary& told = summary != nullptr ? *summary : own;
  told.stage = RunStage::kPasses;
  RecordBuffers buffers;  // all zero: nothing of an earlier collection leaks in
  ConversionWriter writer(out, new_files != nullptr ? nullptr : &written, buffers,
                          rules.LeavesOut());
  IndexPass pass(files, buffers, old, writer, rules, told);
  // The count taken at the start is the number of passes, whatever the file
  // does meanwhile.
  const std::int32_t passes = PassCount(old.index);
  std::int32_t left_out = 0;
  std::int32_t whole = 0;
  // What the new files hold, whether the passes end or fail: the albums of
  // the passes written whole, and every song appended.
  auto hold = [&] {
    told.albums = whole;
    told.songs = writer.songs_appended();
    told.left_out = left_out;
  };
  try {
    for (std::int32_t i = 0; i < passes && !out.Stopped(); ++i) {
      PassOutcome outcome = pass.ConvertIndexRecord(i);
      if (outcome == PassOutcome::kWhole) ++whole;
      if (outcome == PassOutcome::kStop) break;  // past a limit nothing more is read
      if (outcome == PassOutcome::kLeftOut) ++left_out;
      if (progress) progress(ProgressPercent(i, passes));
    }
  } catch (...) {
    hold();
    throw;
  }
  hold();
  told.stage = RunStage::kFinishing;
  CloseOldFiles(files);
  out.Finish();
  // Checked as every close is; the failure is the folder's, no file's.
  if (const std::int32_t code = CloseHeldFolder(files.Folder); code != 0) throw EInOutError(code);
}

}  // namespace zelvo
