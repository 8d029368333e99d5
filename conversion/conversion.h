// Converting one collection from version 1.0x/1.1x to version 1.2x.
//
// A collection is three files sharing a base name: an index (.ndx), albums
// (.alb) and songs (.sng).  The conversion reads them and writes the new
// index (.dx), albums (.cd) and songs (.sg) beside them.  Each old index
// record becomes one new index record, in the old order, pointing at its own
// new album record and its own run of new song records, appended as the
// conversion goes.  The old files are opened for reading and writing (so
// that nobody changes them meanwhile) but never written.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "conversion/problem.h"
#include "conversion/records.h"
#include "storage/counted_string.h"
#include "storage/errors.h"
#include "storage/record_file.h"

namespace zelvo {

// The collection is larger than the new format can number: its count of
// albums, or where one album's songs start (a field of one index record).
class ELimitError : public Exception {
 public:
  enum class Limit { kAlbumCount, kFirstSongNo };
  ELimitError(Limit limit, std::string message) : Exception(std::move(message)), limit_(limit) {}
  Limit WhichLimit() const noexcept { return limit_; }

 private:
  Limit limit_;
};

// Limits of the new format: a four-digit AlbumNo and a six-digit FirstSongNo.
constexpr std::int32_t kMaxAlbums = 10000;
constexpr std::int32_t kMaxFirstSongNo = 999999;

// The messages of the two limits: the old index has more records than the
// new AlbumNo can number, or an album would start past the last song number
// that the new FirstSongNo can hold.
std::string AlbumLimitMessage(std::int64_t index_records);
std::string SongLimitMessage(std::int64_t first_song);

// The passes over an old index of index_records records (within the album
// limit): one per record, and one for an empty index, whose read then fails
// at the end of the file.
constexpr std::int32_t PassCount(std::int32_t index_records) {
  return index_records < 1 ? 1 : index_records;
}

// The ProgressPercent after pass i of passes: rising with the passes, 100
// after the last.
constexpr std::uint16_t ProgressPercent(std::int32_t i, std::int32_t passes) {
  return static_cast<std::uint16_t>((static_cast<std::int64_t>(i) + 1) * 100 / passes);
}

// The number of songs that a SongCount value names.  SongCount is a 16-bit
// count in 1.0x/1.1x collections, so a negative value names 65,536 plus it:
// -1 names 65,535 songs.
constexpr std::uint16_t SongsToConvert(std::int32_t song_count) {
  return static_cast<std::uint16_t>(song_count);
}

// The old record number of song k (1-based) of a run that starts at first:
// first - 1 + k in wrapping 32-bit arithmetic, so an overflow seeks negative.
constexpr std::int32_t OldSongNumber(std::int32_t first, std::int32_t k) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(first) - 1u +
                                   static_cast<std::uint32_t>(k));
}

// The record sizes of the six files.
constexpr std::uint32_t kIndexRecordSize = sizeof(IndexRecord);
constexpr std::uint32_t kAlbumRecord10Size = sizeof(AlbumRecord10);
constexpr std::uint32_t kAlbumRecord12Size = sizeof(AlbumRecord12);
constexpr std::uint32_t kSongRecord10Size = sizeof(SongRecord10);
constexpr std::uint32_t kSongRecord12Size = sizeof(SongRecord12);

// The collection's base name: the bare name up to its first ".", at most
// eight characters; it may be empty.  A character of a UTF-8 name takes up
// to four bytes, so the field holds 32.
constexpr std::size_t kBaseNameCharacters = 8;
constexpr std::size_t kBaseNameBytes = 4 * kBaseNameCharacters;
using BaseName = CountedString<kBaseNameBytes>;
BaseName DeriveBaseName(const std::string& bare_name);

// The six record files of one collection.  Their owner keeps them for its
// whole life; every run names them afresh.  After a run, whether it returned
// or failed, all six are closed.
struct FileSet {
  // The collection's folder, held while a run has its files open: first, so
  // that it goes after them.
  HeldFolder Folder;
  RecordFile OldIndex{FileRole::kOldIndex};
  RecordFile OldAlbum{FileRole::kOldAlbum};
  RecordFile OldSong{FileRole::kOldSong};
  RecordFile NewIndex{FileRole::kNewIndex};
  RecordFile NewAlbum{FileRole::kNewAlbum};
  RecordFile NewSong{FileRole::kNewSong};
};

// Receives the ProgressPercent after each converted index record.
using ProgressReceiver = std::function<void(std::uint16_t percent)>;

class ProblemPolicy;  // passes.h
class NewFiles;       // new_files.h

// Converts the collection whose file bare_name names, in folder ("" for the
// current folder).  bare_name has no folder part.  Returns after the new
// files are complete and all six files are closed.  Throws EInOutError,
// EConvertError or ELimitError at the first failure: the new files then hold
// every record appended before it, and all six files are closed.  No new file
// is created or emptied unless the three old files could be opened and the
// old index is within the album limit; a run that cannot open and empty all
// three new files removes those it created, so that it changes no file.
// When summary is given, it receives the old index's record count as soon as
// it is counted, the number of albums and songs that the new files hold
// after each pass and once the run has returned, how far the run got, and
// the index record a problem of which stopped it.
//
// policy (when given) decides what a problem of one index record does; it
// answers kRaise or kLeaveOut (passes.h), never kGoOn.  Without it every
// problem raises, as above.  A record left out adds nothing to any new file:
// the new files are those of the conversion of the collection without it.
// A policy that leaves records out costs the run a count of the old album
// and song files before the new files are created.
//
// new_files (when given) is where the new records go instead of the new
// files themselves: a check probes and counts, a verification compares
// (new_files.h).
// How far a run got: what a run that fails has left in the new files.
enum class RunStage {
  kOpening,    // no new record is written yet
  kPasses,     // the new files are open and empty, and the passes write them
  kFinishing,  // every record is written; the files are being made durable
};

struct ConversionSummary {
  std::int32_t index_records = 0;  // the old index's whole records, once counted
  // What the new files hold: after each pass, and once the run has
  // returned.  An album comes with its index record.
  std::int32_t albums = 0;
  std::int32_t songs = 0;
  std::int32_t left_out = 0;  // index records that the policy left out
  RunStage stage = RunStage::kOpening;
  // When a problem of one index record stopped the run: the record, its
  // field and what they hold, as the check shows them, and whether it is
  // the record's own damage, which a salvage leaves out.
  std::optional<Problem> stopped_at;
  bool record_damage = false;
};
void ConversionRun(FileSet& files, const std::string& folder, const std::string& bare_name,
                   const ProgressReceiver& progress, ConversionSummary* summary = nullptr,
                   ProblemPolicy* policy = nullptr, NewFiles* new_files = nullptr);

}  // namespace zelvo
