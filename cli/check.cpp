#include "cli/check.h"

#include <optional>
#include <string>

#include "cli/run_failure.h"
#include "cli/wording.h"
#include "conversion/conversion.h"
#include "conversion/fields.h"
#include "conversion/file_set.h"
#include "conversion/passes.h"
#include "storage/display_text.h"
#include "storage/errors.h"
#include "storage/path.h"
#include "storage/record_file.h"

namespace zelvo {
namespace {

// The detail of a number field whose length byte exceeds its capacity.
template <std::size_t N>
std::string Overlong(const CountedString<N>& field) {
  if (field.length <= N) return "";
  return "length byte " + std::to_string(field.length) + ", the field holds " + std::to_string(N) +
         " characters";
}

// The check's side of a pass: it writes nothing, it counts what the
// conversion would write and notes each problem, going on past it.
class Checker final : public PassWriter, public ProblemPolicy {
 public:
  Checker(const std::string& folder, const std::string& bare_name, const ProblemSink& sink,
          bool salvage)
      : names_(BuildCollectionNames(folder, bare_name)), sink_(sink), salvage_(salvage) {}
  ~Checker() override { ReleaseFileSet(files_); }
  Checker(const Checker&) = delete;
  Checker& operator=(const Checker&) = delete;

  CheckReport Run() {
    OpenOld(files_.OldIndex, names_.OldIndex, kIndexRecordSize);
    OpenOld(files_.OldAlbum, names_.OldAlbum, kAlbumRecord10Size);
    OpenOld(files_.OldSong, names_.OldSong, kSongRecord10Size);
    if (report_.problem_count != 0) return report_;

    std::int32_t n = Count(files_.OldIndex, true);
    // The conversion never counts these two (a salvage does); the counts
    // explain, and measure what a salvage leaves out.
    old_.index = n;
    old_.albums = Count(files_.OldAlbum, false);
    old_.songs = Count(files_.OldSong, false);
    report_.index_records = n;
    if (n > kMaxAlbums) {
      // The conversion stops here, before it creates a new file.
      Add({"old index file " + BareFileName(names_.OldIndex), "", AlbumLimitMessage(n),
           LimitReason(ELimitError::Limit::kAlbumCount)},
          Stage::kBeforePasses);
      return report_;
    }
    // Opened as the conversion opens them, and held until all three are, so
    // that the check runs out of descriptors where the conversion would.
    ProbeNewFile(files_.NewIndex, names_.NewIndex, kIndexRecordSize);
    ProbeNewFile(files_.NewAlbum, names_.NewAlbum, kAlbumRecord12Size);
    ProbeNewFile(files_.NewSong, names_.NewSong, kSongRecord12Size);
    for (RecordFile* file : {&files_.NewIndex, &files_.NewAlbum, &files_.NewSong})
      ReleaseRecordFile(*file);

    IndexPass pass(files_, buffers_, old_, *this, *this);
    const std::int32_t passes = PassCount(n);
    for (std::int32_t i = 0; i < passes && !at_limit_; ++i) CheckPass(pass, i);
    return report_;
  }

  // What the pass reads.  The pass takes FirstSongNo from the new song
  // file's count first; past the limit the conversion reads nothing more,
  // nor does the check.
  void IndexRecordRead(const IndexRecord&) override { CheckFirstSongLimit(new_songs_); }
  void AlbumRead(const IndexRecord&, const AlbumRecord10&) override {}
  void SongRead(const SongRecord10&) override { ++pass_songs_; }
  void PassDone() override {}
  void LeftOut() override {}

  // A salvage leaves out what is a record's own damage; whatever else
  // stops the run is noted, and the check goes on past it.
  bool LeavesOut() const override { return salvage_; }
  ProblemAnswer Meet(const PassProblem& problem) override {
    Problem found = DescribePassProblem(problem);
    if (salvage_ && IsRecordDamage(problem)) {
      ++report_.left_out;
      if (sink_ && !sink_(found)) at_limit_ = true;
      return ProblemAnswer::kLeaveOut;
    }
    Add(found, problem.step == PassStep::kSong ? Stage::kSongs : Stage::kBeforeSongs);
    return ProblemAnswer::kGoOn;
  }

 private:
  // Where in a pass a problem stops the conversion: the songs of the pass
  // appended before a problem of its songs stay in the new song file.
  enum class Stage { kBeforePasses, kBeforeSongs, kSongs };

  void Add(const Problem& problem, Stage stage) {
    if (!report_.first) {
      if (stage == Stage::kSongs) report_.songs += pass_songs_;
      report_.first = problem;
    }
    ++report_.problem_count;
    if (sink_ && !sink_(problem)) at_limit_ = true;
  }

  // The file and its hint as the error tells them.
  void AddOpenProblem(const EInOutError& e) {
    const IoErrorSource& source = e.Source();
    Add({std::string(RoleName(source.role)) + " " + BareFileName(source.name), "", e.Message(),
         IoHint(e.Code(), source)},
        Stage::kBeforePasses);
  }

  // Each apart from the others, as the conversion opens them.
  void OpenOld(RecordFile& file, const std::string& name, std::uint32_t size) {
    try {
      OpenOldFile(files_, file, name, size);
    } catch (const EInOutError& e) {
      AddOpenProblem(e);
    }
  }

  // Apart from the old files, as the conversion opens its new ones.
  void ProbeNewFile(RecordFile& file, const std::string& name, std::uint32_t size) {
    const RecordFile* const old_files[] = {&files_.OldIndex, &files_.OldAlbum, &files_.OldSong};
    AssignName(file, name);
    ProbeNew(file, size, old_files);
    if (auto e = TakeIoError()) AddOpenProblem(*e);
  }

  std::int32_t Count(RecordFile& file, bool counted_by_conversion) {
    std::int32_t count = RecordCount(file);
    if (auto e = TakeIoError()) {
      if (counted_by_conversion) {
        Add({"old index file " + BareFileName(file.name()), "", e->Message(), ""},
            Stage::kBeforePasses);
      }
      return 0;
    }
    return count;
  }

  void CheckPass(IndexPass& pass, std::int32_t i) {
    pass_songs_ = 0;
    bool pass_failed = report_.first.has_value();
    std::int64_t problems_before = report_.problem_count;
    PassOutcome outcome = pass.ConvertIndexRecord(i);
    if (outcome == PassOutcome::kStop) {
      at_limit_ = true;
      return;
    }
    if (outcome == PassOutcome::kLeftOut) return;  // a salvage writes nothing of it
    new_songs_ += pass_songs_;
    if (!pass_failed && report_.problem_count == problems_before) {
      ++report_.albums;
      report_.songs += pass_songs_;
    }
  }

  CollectionNames names_;
  const ProblemSink& sink_;
  bool salvage_;
  FileSet files_;  // the old ones read, the new ones only probed
  RecordBuffers buffers_;
  OldRecordCounts old_;
  CheckReport report_;
  std::int64_t new_songs_ = 0;   // the new song file's count, had every pass run
  std::int64_t pass_songs_ = 0;  // songs of the current pass that could be read
  bool at_limit_ = false;  // past a limit of the new format, or told to stop: nothing more is read
};

}  // namespace

Problem DescribePassProblem(const PassProblem& problem) {
  const IndexRecord& record = *problem.record;
  Problem found{"index record " + std::to_string(problem.index_record), problem.Field(),
                problem.error->Message(), ""};
  switch (problem.step) {
    case PassStep::kIndexRecord:
      if (problem.old.index == 0) found.detail = "the index file is empty";
      break;
    case PassStep::kFirstSongLimit:
      found.detail = LimitReason(ELimitError::Limit::kFirstSongNo);
      break;
    case PassStep::kAlbumNo: found.detail = Overlong(record.AlbumNo); break;
    case PassStep::kSongCount: found.detail = Overlong(record.SongCount); break;
    case PassStep::kFirstSongNo: found.detail = Overlong(record.FirstSongNo); break;
    case PassStep::kAlbum:
      found.detail = "album " + std::to_string(problem.album_no);
      if (problem.at_seek) {
        found.detail += ", a negative record number";
      } else if (problem.album_no >= problem.old.albums) {
        found.detail += ", the album file has " + CountOf(problem.old.albums, "record", "records");
      }
      break;
    case PassStep::kSong: {
      const std::int32_t parsed = problem.song_count;
      const std::uint16_t count = problem.songs;
      found.detail = "songs " + std::to_string(problem.first_song) + " to " +
                     std::to_string(static_cast<std::int64_t>(problem.first_song) + count - 1);
      if (count != parsed) {
        found.detail +=
            "; SongCount " + std::to_string(parsed) + " counts " + std::to_string(count) + " songs";
      }
      if (problem.at_seek) {
        found.detail +=
            "; song " + std::to_string(problem.song_no) + " is a negative record number";
      } else if (problem.song_no >= problem.old.songs) {
        found.detail += "; the song file has " + CountOf(problem.old.songs, "record", "records");
      }
      break;
    }
  }
  return found;
}

CheckReport CheckCollection(const std::string& folder, const std::string& bare_name,
                            const ProblemSink& sink, bool salvage) {
  Checker checker(folder, bare_name, sink, salvage);
  return checker.Run();
}

std::string CheckSummary(std::string_view path, const CheckReport& report, bool salvage) {
  std::string line(path);
  line += ": " + CountOf(report.index_records, "index record", "index records") + ", ";
  line += CountOf(report.albums, "album", "albums") + " and ";
  line += CountOf(report.songs, "song", "songs") + " ";
  std::int64_t n = report.problem_count;
  if (!salvage) {
    if (n == 0) return line + "to write, no problems.";
    return line + "written before the conversion fails, " + CountOf(n, "problem", "problems") + ".";
  }
  std::string left_out = LeftOutCount(report.left_out);
  if (n == 0) return line + "to write, " + left_out + ".";
  return line + "written before the salvage fails, " + left_out + ", " +
         CountOf(n, "problem", "problems") + ".";
}

}  // namespace zelvo
