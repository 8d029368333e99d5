#include "cli/check.h"

#include <optional>
#include <string>

#include "cli/run_failure.h"
#include "cli/wording.h"
#include "conversion/conversion.h"
#include "conversion/fields.h"
#include "conversion/file_set.h"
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

class Checker {
 public:
  Checker(const std::string& folder, const std::string& bare_name, const ProblemSink& sink)
      : names_(BuildCollectionNames(folder, bare_name)), sink_(sink) {}
  ~Checker() { ReleaseAll(); }
  Checker(const Checker&) = delete;
  Checker& operator=(const Checker&) = delete;

  CheckReport Run() {
    OpenOld(files_.OldIndex, names_.OldIndex, kIndexRecordSize);
    OpenOld(files_.OldAlbum, names_.OldAlbum, kAlbumRecord10Size);
    OpenOld(files_.OldSong, names_.OldSong, kSongRecord10Size);
    if (report_.problem_count != 0) return report_;

    std::int32_t n = Count(files_.OldIndex, true);
    // The conversion never counts these two; the counts only explain.
    album_count_ = Count(files_.OldAlbum, false);
    song_count_ = Count(files_.OldSong, false);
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
    for (RecordFile* file : {&files_.NewIndex, &files_.NewAlbum, &files_.NewSong}) ReleaseRecordFile(*file);

    const std::int32_t passes = PassCount(n);
    for (std::int32_t i = 0; i < passes && !at_limit_; ++i) CheckPass(i, n);
    return report_;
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

  void ReleaseAll() {
    for (RecordFile* file : {&files_.OldIndex, &files_.OldAlbum, &files_.OldSong,
                             &files_.NewIndex, &files_.NewAlbum, &files_.NewSong}) {
      ReleaseRecordFile(*file);
    }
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
    const RecordFile* const old_files[] = {&files_.OldIndex, &files_.OldAlbum, &files_.OldSong};
    AssignName(file, name);
    OpenExisting(file, size, old_files);
    if (auto e = TakeIoError()) AddOpenProblem(*e);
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

  void CheckPass(std::int32_t i, std::int32_t n) {
    std::string where = "index record " + std::to_string(i);
    pass_songs_ = 0;
    bool pass_failed = report_.first.has_value();
    std::int64_t problems_before = report_.problem_count;

    SeekRecord(files_.OldIndex, i);
    std::optional<EInOutError> e = TakeIoError();
    if (!e) {
      ReadRecord(files_.OldIndex, &record_);
      e = TakeIoError();
    }
    if (e) {
      Add({where, "", e->Message(), n == 0 ? "the index file is empty" : ""}, Stage::kBeforeSongs);
      return;
    }

    // The pass takes FirstSongNo from the new song file's count first; past
    // the limit the conversion reads nothing more, nor does the check.
    if (new_songs_ > kMaxFirstSongNo) {
      Add({where, "FirstSongNo", SongLimitMessage(new_songs_),
           LimitReason(ELimitError::Limit::kFirstSongNo)},
          Stage::kBeforeSongs);
      at_limit_ = true;
      return;
    }
    CheckAlbum(where);
    CheckSongs(where);

    new_songs_ += pass_songs_;
    if (!pass_failed && report_.problem_count == problems_before) {
      ++report_.albums;
      report_.songs += pass_songs_;
    }
  }

  void CheckAlbum(const std::string& where) {
    std::int32_t album_no = 0;
    try {
      album_no = ReadNumberField(record_.AlbumNo);
    } catch (const EConvertError& e) {
      Add({where, "AlbumNo", e.Message(), Overlong(record_.AlbumNo)}, Stage::kBeforeSongs);
      return;
    }
    std::string points = "album " + std::to_string(album_no);
    SeekRecord(files_.OldAlbum, album_no);
    if (auto e = TakeIoError()) {
      Add({where, "AlbumNo", e->Message(), points + ", a negative record number"},
          Stage::kBeforeSongs);
      return;
    }
    ReadRecord(files_.OldAlbum, &album_);
    if (auto e = TakeIoError()) {
      std::string detail = points;
      if (album_no >= album_count_) detail += ", the album file has " + CountOf(album_count_, "record", "records");
      Add({where, "AlbumNo", e->Message(), detail}, Stage::kBeforeSongs);
    }
  }

  void CheckSongs(const std::string& where) {
    std::int32_t parsed = 0;
    try {
      parsed = ReadNumberField(record_.SongCount);
    } catch (const EConvertError& e) {
      Add({where, "SongCount", e.Message(), Overlong(record_.SongCount)}, Stage::kBeforeSongs);
      return;
    }
    std::uint16_t count = SongsToConvert(parsed);
    if (count == 0) return;  // FirstSongNo is then never read
    std::int32_t first = 0;
    try {
      first = ReadNumberField(record_.FirstSongNo);
    } catch (const EConvertError& e) {
      Add({where, "FirstSongNo", e.Message(), Overlong(record_.FirstSongNo)}, Stage::kBeforeSongs);
      return;
    }
    std::string run = "songs " + std::to_string(first) + " to " +
                      std::to_string(static_cast<std::int64_t>(first) + count - 1);
    if (count != parsed) {
      run +=
          "; SongCount " + std::to_string(parsed) + " counts " + std::to_string(count) + " songs";
    }
    for (std::int32_t k = 1; k <= count; ++k) {
      std::int32_t old_no = OldSongNumber(first, k);
      const char* field = k == 1 ? "FirstSongNo" : "SongCount";
      SeekRecord(files_.OldSong, old_no);
      if (auto e = TakeIoError()) {
        Add({where, field, e->Message(),
             run + "; song " + std::to_string(old_no) + " is a negative record number"},
            Stage::kSongs);
        return;
      }
      ReadRecord(files_.OldSong, &song_);
      if (auto e = TakeIoError()) {
        std::string detail = run;
        if (old_no >= song_count_) detail += "; the song file has " + CountOf(song_count_, "record", "records");
        Add({where, field, e->Message(), detail}, Stage::kSongs);
        return;
      }
      ++pass_songs_;
    }
  }

  CollectionNames names_;
  const ProblemSink& sink_;
  FileSet files_;  // the old ones read, the new ones only probed
  IndexRecord record_{};
  AlbumRecord10 album_{};
  SongRecord10 song_{};
  CheckReport report_;
  std::int32_t album_count_ = 0;
  std::int32_t song_count_ = 0;
  std::int64_t new_songs_ = 0;   // the new song file's count, had every pass run
  std::int64_t pass_songs_ = 0;  // songs of the current pass that could be read
  bool at_limit_ = false;  // past a limit of the new format, or told to stop: nothing more is read
};

}  // namespace

CheckReport CheckCollection(const std::string& folder, const std::string& bare_name,
                            const ProblemSink& sink) {
  Checker checker(folder, bare_name, sink);
  return checker.Run();
}

std::string CheckSummary(std::string_view path, const CheckReport& report) {
  std::string line(path);
  line += ": " + CountOf(report.index_records, "index record", "index records") + ", ";
  line += CountOf(report.albums, "album", "albums") + " and ";
  line += CountOf(report.songs, "song", "songs") + " ";
  std::int64_t n = report.problem_count;
  if (n == 0) return line + "to write, no problems.";
  return line + "written before the conversion fails, " + CountOf(n, "problem", "problems") + ".";
}

}  // namespace zelvo
