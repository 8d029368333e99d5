// One pass over the old index: the reads of one index record and the rules
// that apply to them, the new records made of them, and what to do at a
// problem, left to a policy.
//
// Within a pass the steps run in this order: the old index record is read
// and the new one filled (its AlbumNo and FirstSongNo from the new files'
// record counts), then BuildAlbumRecord, ConvertSongs and AppendAlbumRecord,
// then the new index record is appended.  Only AppendAlbumRecord writes the
// new album file, and nothing writes the new song file between the
// FirstSongNo of the index record and ConvertSongs, so both FirstSongNo
// fields name the album's first song.
#pragma once

#include <cstdint>
#include <functional>

#include "conversion/conversion.h"
#include "conversion/new_files.h"
#include "conversion/records.h"
#include "storage/errors.h"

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

// The whole records of the three old files, as a run counted them before
// its passes; what a problem's record numbers are measured against.
struct OldRecordCounts {
  std::int32_t index = 0;
  std::int32_t albums = 0;
  std::int32_t songs = 0;
  bool counted = false;  // albums and songs were counted (a policy's CountsOldFiles)
};

// The step of a pass at which a problem stops the conversion.
enum class PassStep {
  kIndexRecord,     // the old index record cannot be read
  kFirstSongLimit,  // the album would start past the new format's last song number
  kAlbumNo,         // AlbumNo is no integer
  kAlbum,           // the album that AlbumNo names cannot be positioned or read
  kSongCount,       // SongCount is no integer
  kFirstSongNo,     // FirstSongNo is no integer (and there are songs)
  kSong,            // a song of the run cannot be positioned or read
};

// One problem of one index record: where the conversion stops, with the
// error it stops with and what the record's numbers held at that point.
struct PassProblem {
  std::int32_t index_record = 0;
  PassStep step = PassStep::kIndexRecord;
  const Exception* error = nullptr;     // what the conversion raises here
  const IndexRecord* record = nullptr;  // the old index record (read or not)
  OldRecordCounts old;                  // the old files' records
  bool at_seek = false;                 // kAlbum, kSong: the positioning failed
  std::int32_t album_no = 0;            // kAlbum
  std::int32_t song_count = 0;          // kSong: SongCount as it parses
  std::uint16_t songs = 0;              // kSong: the songs that SongCount counts
  std::int32_t first_song = 0;          // kSong: FirstSongNo as it parses
  std::int32_t song = 0;                // kSong: 1-based, the song of the run at fault
  std::int32_t song_no = 0;             // kSong: that song's old record number
  std::int32_t songs_written = 0;       // songs of the pass converted before the problem

  // The index record's field at fault: "AlbumNo", "SongCount",
  // "FirstSongNo"; "" when no one field is.
  const char* Field() const;
};

// Whether a problem is the index record's own: a number field that is no
// integer, an album or a song that its numbers put before the start or past
// the end of the old file (a run that would wrap included).  A failure of a
// record that is there, such as a short read, is the file's, not the
// record's; and nothing that is written already can be taken back.
bool IsRecordDamage(const PassProblem& problem);

// What a run does at a problem.
enum class ProblemAnswer {
  kRaise,     // the error goes on and ends the run
  kGoOn,      // the steps that depend on the failed one are skipped, the others run
  kLeaveOut,  // the index record adds nothing to any new file: the pass ends
};

// The steps of a run before its passes at which an old file can fail.
enum class StartStep {
  kOpenOld,     // an old file cannot be opened
  kCountIndex,  // the old index cannot be counted
  kCountOld,    // the old album or song file cannot be counted
};

class ProblemPolicy {
 public:
  virtual ~ProblemPolicy() = default;
  // Whether the policy leaves records out: then a pass takes care that a
  // record's problems are found before anything of it is written.
  virtual bool LeavesOut() const = 0;
  // Whether the run counts the old album and song files before its passes,
  // which a problem's account measures record numbers against.
  virtual bool CountsOldFiles() const { return LeavesOut(); }
  virtual ProblemAnswer Meet(const PassProblem& problem) = 0;
  // A failure before the passes: kRaise ends the run with it; kGoOn goes on
  // to the next step, with a count of 0 for a file that cannot be counted;
  // a run that could not open all three old files then ends before the new
  // files, and returns.
  virtual ProblemAnswer MeetAtStart(StartStep, const EInOutError&) { return ProblemAnswer::kRaise; }
};

// The conversion's own: every problem ends the run with its error.
class RaisePolicy final : public ProblemPolicy {
 public:
  bool LeavesOut() const override { return false; }
  ProblemAnswer Meet(const PassProblem&) override { return ProblemAnswer::kRaise; }
};

// The salvage's: a record's own damage leaves it out, and left_out hears of
// it; every other problem ends the run as in the conversion.
class LeaveOutPolicy final : public ProblemPolicy {
 public:
  using Receiver = std::function<void(const PassProblem&)>;
  explicit LeaveOutPolicy(Receiver left_out) : left_out_(std::move(left_out)) {}
  bool LeavesOut() const override { return true; }
  ProblemAnswer Meet(const PassProblem& problem) override;

 private:
  Receiver left_out_;
};

// What a pass makes of the records it reads: the new records, filled in
// buffers and sent to the new files.  With undoable, a record that is left
// out leaves the new record buffers as they were before its pass.
class ConversionWriter {
 public:
  // written is out itself when the run writes the new files (the
  // conversion, the salvage), else nullptr: records then reach it without
  // a virtual call.
  ConversionWriter(NewFiles& out, WrittenNewFiles* written, RecordBuffers& buffers, bool undoable)
      : out_(out),
        written_(written),
        buffers_(buffers),
        undoable_(undoable),
        fills_songs_(out.TakesRecordBytes()) {}
  // The old index record is read: the new one is filled.  Throws
  // ELimitError when the album would start past the new FirstSongNo.
  void IndexRecordRead(const IndexRecord& old_index);
  // The old album is read: the new album record is filled.
  void AlbumRead(const IndexRecord& old_index, const AlbumRecord10& old_album);
  // A song of the run is read: it is converted and appended.  Inline in
  // song_record.cpp, the one place that calls it, since it runs for every
  // song.
  [[gnu::always_inline]] void SongRead(const SongRecord10& old_song);
  // The new song record made of the old one, in the record buffers.
  [[gnu::always_inline]] void ConvertSong(const SongRecord10& old_song);
  // The new song file when the run writes its own (the conversion, the
  // salvage), so that songs can be appended to it in a run of their own:
  // each converted by ConvertSong, then counted by SongsAppended; else
  // nullptr.
  RecordFile* WrittenSongFile() {
    return written_ != nullptr ? &written_->File(NewFile::kSong) : nullptr;
  }
  void SongsAppended(std::int32_t count) { songs_appended_ += count; }
  // The pass is whole: the new album and index records are appended.
  void PassDone();
  // The record is left out: what it put into the record buffers is undone.
  void LeftOut();
  // The songs appended so far, a pass that failed in its songs included.
  std::int32_t songs_appended() const { return songs_appended_; }

 private:
  // The new song file's record count: where the current pass's album
  // starts in it.  Throws ELimitError when the new FirstSongNo cannot hold it.
  std::int32_t NextSongNo();
  // What out_ counts and appends, called for every record: straight to
  // the run's own files when it writes them.
  std::int32_t RecordCount(NewFile which) {
    return written_ != nullptr ? written_->RecordCount(which) : out_.RecordCount(which);
  }
  void Append(NewFile which, const void* record) {
    if (written_ != nullptr) {
      written_->Append(which, record);
    } else {
      out_.Append(which, record);
    }
  }

  NewFiles& out_;
  WrittenNewFiles* written_;
  RecordBuffers& buffers_;
  bool undoable_;
  bool fills_songs_;  // the new files look at a song's bytes
  IndexRecord saved_index_{};
  AlbumRecord12 saved_album_{};
  SongRecord12 saved_song_{};
  std::int32_t songs_appended_ = 0;
};

// The first song (1-based) of a run of count songs from old record first
// that lies outside an old song file of songs records; 0 when all lie in it.
constexpr std::int32_t FirstSongOutside(std::int32_t first, std::uint16_t count,
                                        std::int32_t songs) {
  if (count == 0) return 0;
  if (first < 0 || first >= songs) return 1;
  if (static_cast<std::int64_t>(first) + count <= songs) return 0;
  return songs - first + 1;
}

// How a pass ended.
enum class PassOutcome {
  kWhole,     // every step ran: the record is converted
  kProblems,  // problems were met and gone past: the record is not converted
  kLeftOut,   // the record was left out
  kStop,      // a problem that nothing can go past: no pass may follow
};

// The reads of one pass over the old files of files, into buffers' old
// records, with the rules of the conversion; writer gets what is read,
// policy what stands in the way.
class IndexPass {
 public:
  // A problem that the policy raises is described into summary, as the
  // check describes it, before it goes on.
  IndexPass(FileSet& files, RecordBuffers& buffers, const OldRecordCounts& old,
            ConversionWriter& writer, ProblemPolicy& policy, ConversionSummary& summary)
      : files_(files),
        buffers_(buffers),
        old_(old),
        writer_(writer),
        policy_(policy),
        summary_(summary) {}

  // The pass for old index record i.  An error that the policy raises
  // leaves it unchanged.
  PassOutcome ConvertIndexRecord(std::int32_t i);

 private:
  // The numbers of an index record's songs, as far as they are parsed.
  struct SongRun {
    std::int32_t parsed = 0;  // SongCount
    std::uint16_t count = 0;  // the songs it counts
    std::int32_t first = 0;   // FirstSongNo
  };

  // BuildAlbumRecord returns false when the pass cannot go on to the songs;
  // the album record is then not built.
  bool BuildAlbumRecord();
  void ConvertSongs();
  // Each returns false at a problem that the policy does not raise.
  bool ReadFirstSongNo(SongRun& run);
  // Inline in song_record.cpp, the one place that calls it: it runs for
  // every song.
  [[gnu::always_inline]] bool ReadSong(const SongRun& run, std::int32_t k);
  // The read of song k failed with e, at its seek or after: the problem
  // goes to the policy.  Called within the handler of e, which it raises
  // again when the policy does; returns false.
  bool SongProblem(const SongRun& run, std::int32_t k, bool at_seek, const EInOutError& e);
  // The answer of the policy, with the pass's own rules: a problem it goes
  // past marks the pass as not whole.  Raising is the caller's: it is within
  // the handler of the error.
  ProblemAnswer Answer(const PassProblem& problem);
  PassProblem Problem(PassStep step, const Exception& error) const;

  FileSet& files_;
  RecordBuffers& buffers_;
  const OldRecordCounts& old_;
  ConversionWriter& writer_;
  ProblemPolicy& policy_;
  ConversionSummary& summary_;
  std::int32_t i_ = 0;
  bool gone_past_ = false;  // a problem of this pass was gone past
  bool left_out_ = false;
  std::int32_t songs_written_ = 0;
};

}  // namespace zelvo
