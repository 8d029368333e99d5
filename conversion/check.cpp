#include "conversion/check.h"

#include <optional>
#include <string>
#include <utility>

#include "conversion/collection_files.h"
#include "conversion/conversion.h"
#include "conversion/file_set.h"
#include "conversion/new_files.h"
#include "conversion/passes.h"
#include "conversion/run_failure.h"
#include "conversion/wording.h"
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

// The check's policy and new files: nothing is written; the new files are
// probed as the conversion opens them and their records counted as the
// conversion would append them, and each problem is noted and gone past.
class Checker final : public ProblemPolicy, public NewFiles {
 public:
  Checker(const ProblemSink& sink, bool salvage)
      : sink_(sink),
        salvage_rule_([this](const PassProblem& problem) {
          ++report_.left_out;
          if (sink_ && !sink_(DescribePassProblem(problem))) stopped_ = true;
        }),
        rule_(salvage ? static_cast<ProblemPolicy&>(salvage_rule_) : raise_rule_) {}

  CheckReport Run(const std::string& folder, const std::string& bare_name) {
    FileSet files;
    ConversionSummary summary;
    try {
      ConversionRun(files, folder, bare_name, nullptr, &summary, this, this);
    } catch (const ELimitError& e) {
      // Too many albums: the conversion stops before it creates a new file.
      Add({RoleAndName(FileRole::kOldIndex, BuildCollectionNames(folder, bare_name).OldIndex), "",
           e.Message(), LimitReason(e.WhichLimit())},
          kAtStart);
    } catch (const EInOutError& e) {
      AddFileProblem(e);  // an old file that cannot be closed again
    }
    report_.index_records = summary.index_records;
    if (!report_.first) Written(&report_);
    return report_;
  }

  // The run itself would follow the salvage's rule or the conversion's:
  // what it leaves out is left out, and whatever else would stop it is
  // noted, and the check goes on past it.
  bool LeavesOut() const override { return rule_.LeavesOut(); }
  // The counts explain a problem, and measure what a salvage leaves out.
  bool CountsOldFiles() const override { return true; }
  ProblemAnswer Meet(const PassProblem& problem) override {
    if (rule_.Meet(problem) == ProblemAnswer::kLeaveOut) return ProblemAnswer::kLeaveOut;
    Add(DescribePassProblem(problem), problem.step == PassStep::kSong ? kInSongs : kBeforeSongs);
    return ProblemAnswer::kGoOn;
  }
  ProblemAnswer MeetAtStart(StartStep step, const EInOutError& error) override {
    // The run counts the old album and song files only where its rule does.
    const bool run_meets = step != StartStep::kCountOld || rule_.CountsOldFiles();
    if (run_meets && rule_.MeetAtStart(step, error) == ProblemAnswer::kRaise) {
      // A refused open has advice; a failed count says all in its message.
      const IoErrorSource& source = error.Source();
      Add({RoleAndName(source.role, source.name), "", error.Message(),
           step == StartStep::kOpenOld ? IoHint(error.Code(), source) : ""},
          kAtStart);
    }
    return ProblemAnswer::kGoOn;
  }

  // Opened as the conversion opens them, and held until all three are, so
  // that the check runs out of descriptors where the conversion would.
  void Open(FileSet& files, const CollectionNames& names) override {
    for (FileRole role : kNewRoles) {
      OpenInSet(files, names, role, ProbeNew);
      if (std::optional<EInOutError> e = TakeIoError()) AddFileProblem(*e);
    }
    for (FileRole role : kNewRoles) ReleaseRecordFile(FileOf(files, role));
  }
  std::int32_t RecordCount(NewFile which) override {
    return counts_[static_cast<std::size_t>(which)];
  }
  void Append(NewFile which, const void*) override { ++counts_[static_cast<std::size_t>(which)]; }
  bool TakesRecordBytes() const override { return false; }
  void Finish() override {}
  bool Stopped() const override { return stopped_; }

 private:
  // Where in a run a problem stops the conversion: the songs of a pass
  // appended before a problem of its songs stay in the new song file.
  enum Stage { kAtStart, kBeforeSongs, kInSongs };

  // What the conversion has written so far.
  void Written(CheckReport* report) const {
    report->albums = counts_[static_cast<std::size_t>(NewFile::kAlbum)];
    report->songs = counts_[static_cast<std::size_t>(NewFile::kSong)];
  }

  void Add(const Problem& problem, Stage stage) {
    if (!report_.first) {
      // The conversion stops at the first: what it wrote stays.
      report_.first = problem;
      report_.at_start = stage == kAtStart;
      if (stage != kAtStart) Written(&report_);
    }
    ++report_.problem_count;
    if (sink_ && !sink_(problem)) stopped_ = true;
  }

  // The file and its hint as the error tells them.
  void AddFileProblem(const EInOutError& e) {
    const IoErrorSource& source = e.Source();
    Add({RoleAndName(source.role, source.name), "", e.Message(), IoHint(e.Code(), source)},
        kAtStart);
  }

  const ProblemSink& sink_;
  RaisePolicy raise_rule_;
  LeaveOutPolicy salvage_rule_;  // its receiver hears of each record left out
  ProblemPolicy& rule_;          // the rule of the run the check stands for
  CheckReport report_;
  // The new files' records, had every pass run: a pass with a problem adds
  // the songs it could read, as the conversion would have written them.
  std::int32_t counts_[3] = {0, 0, 0};
  bool stopped_ = false;  // told to stop: nothing more is read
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
      } else if (problem.old.counted && problem.album_no >= problem.old.albums) {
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
      } else if (problem.old.counted && problem.song_no >= problem.old.songs) {
        found.detail += "; the song file has " + CountOf(problem.old.songs, "record", "records");
      }
      break;
    }
  }
  return found;
}

CheckReport CheckCollection(const std::string& folder, const std::string& bare_name,
                            const ProblemSink& sink, bool salvage) {
  Checker checker(sink, salvage);
  return checker.Run(folder, bare_name);
}

}  // namespace zelvo
