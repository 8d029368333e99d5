#include "cli/check.h"

#include <filesystem>
#include <optional>
#include <string>

#include "conversion/conversion.h"
#include "conversion/fields.h"
#include "conversion/file_set.h"
#include "storage/decimal.h"
#include "storage/errors.h"
#include "storage/record_file.h"

namespace zelvo {
namespace {

constexpr std::int32_t kAccessDenied = 5;
constexpr std::int32_t kSharingViolation = 32;
constexpr std::int32_t kFolderMissing = 3;

std::string Records(std::int64_t n) {
  return std::to_string(n) + (n == 1 ? " record" : " records");
}

// What an open's failure code tells the user to do about it.
std::string OpenHint(std::int32_t code, bool old_file) {
  switch (code) {
    case kAccessDenied:
      return old_file ? "the conversion opens the old files for writing too, although it never "
                        "writes them: give this file write permission"
                      : "the conversion must replace this file: give it write permission";
    case kSharingViolation: return "another program has this file open";
    case kFolderMissing: return "its folder does not exist";
    default: return "";
  }
}

// The detail of a number field whose length byte exceeds its capacity.
template <std::size_t N>
std::string Overlong(const CountedString<N>& field) {
  if (field.length <= N) return "";
  return "length byte " + std::to_string(field.length) + ", the field holds " + std::to_string(N) +
         " characters";
}

// The error that CheckIo would raise for the operation just made, if any;
// the check reports it where the conversion would stop at it.
std::optional<EInOutError> TakeIoError() {
  if (PendingIoError == 0) return std::nullopt;
  EInOutError error(PendingIoError);
  PendingIoError = 0;
  return error;
}

// Closes a file the check opened; its failure changes nothing of the report.
void Release(RecordFile& file) {
  if (file.state() != RecordFile::State::kOpen) return;
  CloseRecordFile(file);
  TakeIoError();
}

class Checker {
 public:
  Checker(const std::string& folder, const std::string& bare_name)
      : names_(BuildCollectionNames(folder, bare_name)) {}
  ~Checker() {
    Release(index_);
    Release(albums_);
    Release(songs_);
  }
  Checker(const Checker&) = delete;
  Checker& operator=(const Checker&) = delete;

  CheckReport Run() {
    OpenOld(index_, names_.OldIndex, kIndexRecordSize, "old index file");
    OpenOld(albums_, names_.OldAlbum, kAlbumRecord10Size, "old album file");
    OpenOld(songs_, names_.OldSong, kSongRecord10Size, "old song file");
    if (!report_.problems.empty()) return report_;

    std::int32_t n = Count(index_, true);
    // The conversion never counts these two; the counts only explain.
    album_count_ = Count(albums_, false);
    song_count_ = Count(songs_, false);
    report_.index_records = n;
    if (n > kMaxAlbums) {
      Add({"old index file " + PathFileName(names_.OldIndex), "",
           "Too many albums for version 1.2x: " + IntegerToText(n) + " (at most " +
               IntegerToText(kMaxAlbums) + ")",
           "the new AlbumNo has four digits"},
          Stage::kBeforePasses);
    }
    CheckNewFile(names_.NewIndex, "new index file");
    CheckNewFile(names_.NewAlbum, "new album file");
    CheckNewFile(names_.NewSong, "new song file");

    // An empty index still makes one pass, whose read fails.
    std::int64_t passes = n == 0 ? 1 : n;
    for (std::int64_t i = 0; i < passes; ++i) CheckPass(static_cast<std::int32_t>(i), n);
    return report_;
  }

 private:
  // Where in a pass a problem stops the conversion: the songs of the pass
  // appended before a problem of its songs stay in the new song file.
  enum class Stage { kBeforePasses, kBeforeSongs, kSongs };

  void Add(Problem problem, Stage stage) {
    if (!stopped_) {
      stopped_ = true;
      if (stage == Stage::kSongs) report_.songs += pass_songs_;
    }
    report_.problems.push_back(std::move(problem));
  }

  void OpenOld(RecordFile& file, const std::string& name, std::uint32_t size,
               const std::string& role) {
    AssignName(file, name);
    OpenExisting(file, size);
    if (auto e = TakeIoError()) {
      Add({role + " " + PathFileName(name), "", e->Message(), OpenHint(e->Code(), true)},
          Stage::kBeforePasses);
    }
  }

  // A new file of the name that exists must be one the conversion can
  // replace: not marked read-only, not held by another program.  It is only
  // opened and closed again, never emptied.
  void CheckNewFile(const std::string& name, const std::string& role) {
    std::error_code ignored;
    if (!std::filesystem::exists(name, ignored)) return;
    RecordFile file;
    AssignName(file, name);
    OpenExisting(file, 1);
    if (auto e = TakeIoError()) {
      Add({role + " " + PathFileName(name), "", e->Message(), OpenHint(e->Code(), false)},
          Stage::kBeforePasses);
    }
    Release(file);
  }

  std::int32_t Count(RecordFile& file, bool counted_by_conversion) {
    std::int32_t count = RecordCount(file);
    if (auto e = TakeIoError()) {
      if (counted_by_conversion) {
        Add({"old index file " + PathFileName(file.name()), "", e->Message(), ""},
            Stage::kBeforePasses);
      }
      return 0;
    }
    return count;
  }

  void CheckPass(std::int32_t i, std::int32_t n) {
    std::string where = "index record " + std::to_string(i);
    pass_songs_ = 0;
    bool pass_failed = stopped_;
    std::size_t problems_before = report_.problems.size();

    SeekRecord(index_, i);
    std::optional<EInOutError> e = TakeIoError();
    if (!e) {
      ReadRecord(index_, &record_);
      e = TakeIoError();
    }
    if (e) {
      Add({where, "", e->Message(), n == 0 ? "the index file is empty" : ""}, Stage::kBeforeSongs);
      return;
    }

    // The pass takes FirstSongNo from the new song file's count first.
    if (new_songs_ > kMaxFirstSongNo) {
      Add({where, "FirstSongNo",
           "Too many songs for version 1.2x: album starts at song " + std::to_string(new_songs_) +
               " (at most " + IntegerToText(kMaxFirstSongNo) + ")",
           "the new FirstSongNo has six digits"},
          Stage::kBeforeSongs);
    }
    CheckAlbum(where);
    CheckSongs(where);

    new_songs_ += pass_songs_;
    if (!pass_failed && report_.problems.size() == problems_before) {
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
    SeekRecord(albums_, album_no);
    if (auto e = TakeIoError()) {
      Add({where, "AlbumNo", e->Message(), points + ", a negative record number"},
          Stage::kBeforeSongs);
      return;
    }
    ReadRecord(albums_, &album_);
    if (auto e = TakeIoError()) {
      std::string detail = points;
      if (album_no >= album_count_) detail += ", the album file has " + Records(album_count_);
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
    // The old program counted songs in 16 bits: "-1" is 65535 songs.
    auto count = static_cast<std::uint16_t>(parsed);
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
      // The same wrapping arithmetic as the conversion's.
      auto old_no = static_cast<std::int32_t>(static_cast<std::uint32_t>(first) - 1u +
                                              static_cast<std::uint32_t>(k));
      const char* field = k == 1 ? "FirstSongNo" : "SongCount";
      SeekRecord(songs_, old_no);
      if (auto e = TakeIoError()) {
        Add({where, field, e->Message(),
             run + "; song " + std::to_string(old_no) + " is a negative record number"},
            Stage::kSongs);
        return;
      }
      ReadRecord(songs_, &song_);
      if (auto e = TakeIoError()) {
        std::string detail = run;
        if (old_no >= song_count_) detail += "; the song file has " + Records(song_count_);
        Add({where, field, e->Message(), detail}, Stage::kSongs);
        return;
      }
      ++pass_songs_;
    }
  }

  CollectionNames names_;
  RecordFile index_, albums_, songs_;
  IndexRecord record_{};
  AlbumRecord10 album_{};
  SongRecord10 song_{};
  CheckReport report_;
  std::int32_t album_count_ = 0;
  std::int32_t song_count_ = 0;
  std::int64_t new_songs_ = 0;   // the new song file's count, had every pass run
  std::int64_t pass_songs_ = 0;  // songs of the current pass that could be read
  bool stopped_ = false;         // a problem would already have ended the conversion
};

}  // namespace

std::string ProblemLine(std::string_view path, const Problem& problem) {
  std::string line(path);
  if (!problem.where.empty()) line += ": " + problem.where;
  if (!problem.field.empty()) line += ": " + problem.field;
  line += ": " + problem.message;
  if (!problem.detail.empty()) line += " (" + problem.detail + ")";
  return line + ".";
}

CheckReport CheckCollection(const std::string& folder, const std::string& bare_name) {
  Checker checker(folder, bare_name);
  return checker.Run();
}

std::string CheckSummary(std::string_view path, const CheckReport& report) {
  std::string line(path);
  line += ": " + std::to_string(report.index_records) + " index " +
          (report.index_records == 1 ? "record, " : "records, ");
  line += std::to_string(report.albums) + (report.albums == 1 ? " album and " : " albums and ");
  line += std::to_string(report.songs) + (report.songs == 1 ? " song " : " songs ");
  std::size_t n = report.problems.size();
  if (n == 0) return line + "to write, no problems.";
  return line + "written before the conversion fails, " + std::to_string(n) +
         (n == 1 ? " problem." : " problems.");
}

bool CheckPaths(const std::vector<std::string>& paths, std::ostream& out) {
  bool all_clean = true;
  for (const std::string& path : paths) {
    CheckReport report = CheckCollection(PathFolder(path), PathFileName(path));
    for (const Problem& problem : report.problems) out << ProblemLine(path, problem) << "\n";
    out << CheckSummary(path, report) << "\n" << std::flush;
    if (!report.problems.empty()) all_clean = false;
  }
  return all_clean;
}

}  // namespace zelvo
