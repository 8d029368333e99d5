// zelvo-convert --check against the conversion itself.
#include "conversion/check.h"
#include "cli/problem.h"
#include "cli/summaries.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <random>
#include <set>
#include <string>

#include "conversion/conversion.h"
#include "storage/os.h"
#include "storage/record_file.h"
#include "testing/collection.h"
#include "testing/obstacles.h"
#include "testing/process.h"

namespace zelvo {
namespace {

using testing::OldCollection;
using testing::SetText;
using testing::TempFolder;

// Takes the names of one folder level only, and sorts them into a set, so that two listings
// compare equal whatever order the file system gives its entries in.
std::set<std::string> Listing(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// A check's report with every problem it found, in order.
struct Checked {
  CheckReport report;
  std::vector<Problem> problems;
};

// Collects the problems through the sink, which returns true each time so that the check is never
// told to stop early. The report must agree with what the sink received: the same count, and a
// first problem exactly when there was one. These are EXPECTs, since ASSERT cannot be used in a
// function that returns a value.
Checked RunCheck(const std::string& folder) {
  Checked checked;
  checked.report = CheckCollection(folder, "music.alb", [&](const Problem& p) {
    checked.problems.push_back(p);
    return true;
  });
  EXPECT_EQ(checked.report.problem_count, static_cast<std::int64_t>(checked.problems.size()));
  EXPECT_EQ(checked.report.first.has_value(), !checked.problems.empty());
  return checked;
}

// Text for a failed assertion's message: one indented line for each problem, with an empty path
// because the seed already tells which collection it is.
std::string Describe(const Checked& checked) {
  std::string text;
  for (const Problem& p : checked.problems) text += "  " + ProblemLine("", p) + "\n";
  return text.empty() ? "  (no problem)\n" : text;
}

// A seeded collection: valid, near-valid (one fault) or broken (several),
// written to a folder, with whatever files it holds open.
class GeneratedCollection {
 public:
  GeneratedCollection(std::uint32_t seed, const std::string& folder) : rng_(seed), folder_(folder) {
    // A third of the seeds draw no fault, a third one, and the rest two to four. A fault need not
    // make the conversion fail, so nothing here predicts the outcome; the test asks the conversion
    // itself.
    int faults = seed % 3 == 0 ? 0 : seed % 3 == 1 ? 1 : 2 + Pick(3);
    int albums = 1 + Pick(5), songs = Pick(13), index = 1 + Pick(8);
    // Among seeds 0 to 399 this takes 13, 110, 207 and 304. Seed 207 divides by three and so draws
    // no fault, yet its collection is still beyond the limit.
    if (seed % 97 == 13) index = kMaxAlbums + 1;  // a few beyond the album limit
    if (seed % 97 == 14) index = kMaxAlbums;      // and exactly at it
    static const char* kTitles[] = {"Harbour Lights", "Night Train", "Paper Moons",
                                    "Cold Water",     "Blue Hour",   "Quiet Fields"};
    for (int a = 0; a < albums; ++a) {
      AlbumRecord10& album = old_.AddAlbum(kTitles[Pick(6)], static_cast<std::uint8_t>(Pick(256)));
      // About a quarter of the albums get a length byte of 51 to 250 here. It is not counted as a
      // fault, so collections without faults hold such albums too.
      if (Pick(4) == 0) album.AlbumText2.length = static_cast<std::uint8_t>(51 + Pick(200));
    }
    for (int s = 0; s < songs; ++s) old_.AddSong(kTitles[Pick(6)]);
    for (int i = 0; i < index; ++i) {
      // At most four songs, and never more than there are. The first song is then drawn so that
      // the range ends within the song file: with 6 songs and a count of 4, Pick(3) gives 0 to 2,
      // and the last song read is at most 5.
      int count = songs == 0 ? 0 : Pick(std::min(songs, 4) + 1);
      int first = Pick(songs - count + 1);
      IndexRecord& record =
          old_.AddIndex(Number(Pick(albums), 4), Number(first, 6), Number(count, 3), "Entry",
                        static_cast<std::uint8_t>(Pick(256)));
      if (count == 0 && Pick(3) == 0) SetText(record.FirstSongNo, "n/a");  // never parsed
    }
    // Faults come after the valid records are complete, and each picks its record anew, so a later
    // fault may overwrite an earlier one in the same field. The description then names both.
    for (int f = 0; f < faults; ++f) AddFault(albums, songs);
    if (old_.index.size() > 100 && faults > 0) description_ += " (large index)";
  }

  // Puts the collection on disk in steps whose order matters: contents first, then renames and
  // removals, then permissions and open handles, since a file must be written before it is made
  // read-only.
  void Write() {
    old_.Write(folder_);
    for (auto& [name, bytes] : extra_bytes_) {
      // The file is read back for each entry, so two such faults on one file add up instead of the
      // second replacing the first.
      std::string whole = testing::ReadFileBytes(folder_ + "/" + name);
      whole += bytes;
      testing::WriteFileBytes(folder_ + "/" + name, whole);
    }
    for (const std::string& name : new_files_) {
      // Old content in a new file lets the test see a check that empties or overwrites it, because
      // the bytes are compared before and after.
      testing::WriteFileBytes(folder_ + "/" + name, std::string(507, 'x'));
    }
    // The error code keeps rename from throwing when its source is gone, as when the same rename
    // was drawn twice. The removal below needs none: removing a name that does not exist merely
    // returns false.
    std::error_code gone;  // a file removed by an earlier fault is not renamed
    for (auto& [from, to] : renamed_) {
      std::filesystem::rename(folder_ + "/" + from, folder_ + "/" + to, gone);
    }
    for (const std::string& name : removed_) std::filesystem::remove(folder_ + "/" + name);
    for (const std::string& name : read_only_) ::chmod((folder_ + "/" + name).c_str(), 0444);
    // Opened through the project's own record files and kept in held_, so that they are still open
    // when the check and the conversion run after this method has returned.
    for (const std::string& name : held_names_) {
      RecordFile& file = held_.emplace_back();
      AssignName(file, folder_ + "/" + name);
      OpenExisting(file, 1);
      CheckIo();
    }
  }

  const std::string& description() const { return description_; }

 private:
  // A number from 0 to n - 1, or 0 without drawing from the generator when n is not positive.
  // Adding, removing or reordering a call changes the collections of the seeds that reach it.
  int Pick(int n) { return n <= 0 ? 0 : static_cast<int>(rng_() % static_cast<unsigned>(n)); }

  // A valid number text in one of the forms that old collections hold and
  // TextToInteger accepts, when it fits the field.
  std::string Number(int value, std::size_t capacity) {
    // For 12 the forms are "12", "012", " 12", "+12" and "$C". Pick(8) % 5 maps 5, 6 and 7 back to
    // the first three, which are thus twice as likely as the last two. A form too long for the
    // field gives way to the plain number.
    std::string plain = std::to_string(value);
    std::string forms[] = {plain, "0" + plain, " " + plain, "+" + plain, "$" + Hex(value)};
    std::string form = forms[Pick(8) % 5];
    return form.size() <= capacity ? form : plain;
  }
  static std::string Hex(int value) {
    char text[16];
    std::snprintf(text, sizeof text, "%X", value);
    return text;
  }
  // The index must not be empty: Pick(0) is 0, and there would be no record at 0 to refer to.
  // AddFault returns before calling this when an earlier fault has cleared the index.
  IndexRecord& AnyIndex() {
    return old_.index[static_cast<std::size_t>(Pick(static_cast<int>(old_.index.size())))];
  }
  void Note(const std::string& what) { description_ += " " + what + ";"; }

  void AddFault(int albums, int songs) {
    static const char* kBadTexts[] = {"", "x", "1 2", "0x1", "3.", " ", "+", "-", "$"};
    static const char* kFiles[] = {"music.ndx", "music.alb", "music.sng"};
    // After the "empty index" fault the remaining faults of the seed do nothing, those of files
    // included.
    if (old_.index.empty()) return;
    IndexRecord& record = AnyIndex();
    // Cases 0 to 18 each take one value in twenty, which leaves 19 alone to the default. A new
    // case needs a larger range here, or it takes the default's place.
    switch (Pick(20)) {
      case 0:
        SetText(record.AlbumNo, kBadTexts[Pick(9)]);
        Note("bad AlbumNo");
        break;
      case 1:
        // Albums are numbered from 0, so the count itself is the first number past the end: with 3
        // albums this gives 3, 4 or 5.
        SetText(record.AlbumNo, std::to_string(albums + Pick(3)));
        Note("AlbumNo past end");
        break;
      case 2:
        SetText(record.AlbumNo, Pick(2) ? "-1" : "-999");
        Note("negative AlbumNo");
        break;
      case 3:
        SetText(record.SongCount, kBadTexts[Pick(9)]);
        Note("bad SongCount");
        break;
      case 4:
        // More songs than the whole file has, so the range runs past the end even from song 0. If
        // the record held "n/a" as its FirstSongNo, that is now parsed and becomes the problem
        // instead.
        SetText(record.SongCount, std::to_string(songs + 1 + Pick(3)));
        Note("SongCount past end");
        break;
      case 5:
        // The count of songs is taken as 16 bits without a sign, so -1 asks for 65535 songs and -9
        // for 65527, and the pass runs past the end of the song file.
        SetText(record.SongCount, Pick(2) ? "-1" : "-9");
        Note("negative SongCount");
        break;
      case 6:
        // A count other than zero is needed first, because FirstSongNo is not parsed for a record
        // without songs. The two cases below set the count to 1 for the same reason.
        SetText(record.SongCount, "2");
        SetText(record.FirstSongNo, kBadTexts[Pick(9)]);
        Note("bad FirstSongNo");
        break;
      case 7:
        SetText(record.SongCount, "1");
        SetText(record.FirstSongNo, Pick(2) ? "-1" : "-99999");
        Note("negative FirstSongNo");
        break;
      case 8:
        SetText(record.SongCount, "1");
        // The number of songs is the first song number past the end; 999999 is far past it and
        // still fits the field's six characters.
        SetText(record.FirstSongNo, Pick(2) ? std::to_string(songs) : "999999");
        Note("FirstSongNo past end");
        break;
      case 9:  // overlong length bytes: the field's own characters count
        // The four characters "0000" still read as 0 whatever the length byte says, while "1 23"
        // is no number. So this fault covers an overlong field that converts as well as one that
        // does not.
        SetText(record.AlbumNo, Pick(2) ? "0000" : "1 23");
        record.AlbumNo.length = static_cast<std::uint8_t>(5 + Pick(250));
        SetText(record.SongCount, "000");
        record.SongCount.length = static_cast<std::uint8_t>(4 + Pick(250));
        Note("overlong number fields");
        break;
      case 10:
        // This ends the life of the record that the reference above names, so nothing in this case
        // may use it afterwards.
        old_.index.clear();
        Note("empty index");
        break;
      case 11:
        // Only noted here and appended by Write, since the old files do not exist yet. One to
        // ninety bytes go after the last whole record.
        extra_bytes_.emplace_back(kFiles[Pick(3)],
                                  std::string(static_cast<std::size_t>(1 + Pick(90)), '\7'));
        Note("partial last record");
        break;
      case 12:
        removed_.insert(kFiles[Pick(3)]);
        Note("missing old file");
        break;
      case 13:
        read_only_.insert(kFiles[Pick(3)]);
        Note("read-only old file");
        break;
      case 14:
        held_names_.insert(kFiles[Pick(3)]);
        Note("old file held");
        break;
      case 15: {
        std::string name = Pick(2) ? "music.cd" : "music.sg";
        // The file is to be created in either branch: there must be one before it can be made
        // read-only or held open.
        new_files_.insert(name);
        if (Pick(2)) {
          read_only_.insert(name);
          Note("read-only new file");
        } else {
          held_names_.insert(name);
          Note("new file held");
        }
        break;
      }
      case 16:
        // Nothing stands in the conversion's way here; the case is there for the check, which must
        // leave the stale file as it found it.
        new_files_.insert("music.dx");
        Note("stale new file");
        break;
      case 17:
        renamed_.emplace_back("music.sng", "MUSIC.SNG");
        Note("old file in capitals");
        break;
      case 18:
        SetText(record.AlbumNo, "-0");
        Note("AlbumNo -0");
        break;
      default:
        // With a count of zero FirstSongNo is never parsed, so the check must not report the bad
        // text.
        SetText(record.SongCount, "0");
        SetText(record.FirstSongNo, kBadTexts[Pick(9)]);
        Note("garbage FirstSongNo of no songs");
        break;
    }
  }

  std::mt19937 rng_;
  std::string folder_;
  OldCollection old_;
  std::string description_;
  std::vector<std::pair<std::string, std::string>> extra_bytes_;
  std::vector<std::pair<std::string, std::string>> renamed_;
  // Sets, so that a fault drawn twice for one file acts once; the vectors above keep repeats and
  // their order.
  std::set<std::string> removed_, read_only_, held_names_, new_files_;
  // Lives as long as the collection, which the test keeps until both the check and the conversion
  // have run, so that both meet the same held files.
  std::vector<RecordFile> held_;
};

// The verdict of the check is the conversion's: no problem exactly when the
// conversion succeeds, and its first problem carries the conversion's
// message.  What it says the conversion writes is what the conversion wrote.
TEST(Check, PredictsTheConversionOfGeneratedCollections) {
  constexpr std::uint32_t kCollections = 400;
  int converted = 0, failed = 0, problems = 0;
  std::map<std::string, int> first_messages;
  for (std::uint32_t seed = 0; seed < kCollections; ++seed) {
    TempFolder folder;
    GeneratedCollection generated(seed, folder.path());
    generated.Write();
    std::string what = "seed " + std::to_string(seed) + ":" + generated.description();

    // Taken after Write and before the check. Names alone would miss a file that was emptied or
    // rewritten in place, hence the contents of the old and new files as well.
    std::set<std::string> before = Listing(folder.path());
    testing::OldFiles old_before = testing::ReadOldFiles(folder.path());
    testing::NewFiles new_before = testing::ReadNewFiles(folder.path());
    Checked checked = RunCheck(folder.path());
    const CheckReport& report = checked.report;
    ASSERT_EQ(Listing(folder.path()), before) << what;
    ASSERT_EQ(testing::ReadOldFiles(folder.path()), old_before) << what;
    ASSERT_EQ(testing::ReadNewFiles(folder.path()), new_before) << what;

    FileSet files;
    std::string error;
    ConversionSummary summary;
    try {
      // Runs after the check, on the same folder, because the conversion changes the new files and
      // the check must see them as the conversion will find them.
      ConversionRun(files, folder.path(), "music.alb", nullptr, &summary);
    } catch (const Exception& e) {
      error = e.what();
    }
    // The verdict must agree in both directions: a problem the conversion does not meet is as
    // wrong as a failure the check does not find. ASSERT ends the test at the first seed that
    // disagrees, and the message gives the seed and its faults.
    ASSERT_EQ(checked.problems.empty(), error.empty())
        << what << "\nconversion: " << error << "\ncheck:\n"
        << Describe(checked);
    problems += static_cast<int>(checked.problems.size());
    if (error.empty()) {
      ++converted;
    } else {
      ++failed;
      std::string kind = error;
      // Groups the messages for the closing tally by dropping what varies: a quoted field text,
      // and whatever follows the colon of a limit message, such as the number of albums.
      if (kind[0] == '\'') kind = "'TEXT' is not a valid integer value";
      if (kind.rfind("Too many", 0) == 0) kind = kind.substr(0, kind.find(':'));
      ++first_messages[kind];
      ASSERT_EQ(checked.problems[0].message, error) << what << "\ncheck:\n" << Describe(checked);
      // The failed conversion names the record and field the check names
      // first, and holds what the check says it writes before it fails.
      const Problem& first = checked.problems[0];
      // Problems of a pass are located by "index record N", those before the passes by a file,
      // such as "old index file music.ndx". Only the former have a record at which the conversion
      // stopped, and the too many albums of a large index count among the latter.
      const bool in_passes = first.where.rfind("index record", 0) == 0;
      ASSERT_EQ(summary.stopped_at.has_value(), in_passes) << what << "\n" << Describe(checked);
      if (in_passes) {
        EXPECT_EQ(summary.stopped_at->where, first.where) << what;
        EXPECT_EQ(summary.stopped_at->field, first.field) << what;
        EXPECT_EQ(summary.stopped_at->message, first.message) << what;
        EXPECT_EQ(summary.stage, RunStage::kPasses) << what;
        EXPECT_EQ(summary.albums, report.albums) << what;
        EXPECT_EQ(summary.songs, report.songs) << what;
      }
      EXPECT_EQ(report.at_start, summary.stage == RunStage::kOpening) << what;
    }
    // Once the passes have begun, the new files hold what the check counted.
    if (error.empty() || checked.problems[0].where.rfind("index record", 0) == 0) {
      // A failure before the passes is left out above, as the new files may then still hold their
      // earlier content. Here each size must be exactly the count times the record size, so
      // neither stale bytes nor part of a record may remain.
      testing::NewFiles written = testing::ReadNewFiles(folder.path());
      EXPECT_EQ(written.albums.size(), report.albums * sizeof(AlbumRecord12)) << what;
      EXPECT_EQ(written.songs.size(), report.songs * sizeof(SongRecord12)) << what;
    }
  }
  std::cout << kCollections << " collections: " << converted << " converted, " << failed
            << " failed; " << problems << " problems reported\n";
  for (const auto& [message, n] : first_messages)
    std::cout << "  " << n << " x " << message << "\n";
  // Guards the generator: if nearly all collections went one way, the comparison above would prove
  // little. Of the 400 seeds 134 draw no fault, and all but seed 207 of these stay within the
  // album limit.
  EXPECT_GT(converted, 100);
  EXPECT_GT(failed, 150);
}

TEST(Check, ReportsEveryProblemWithWhatTheFieldPointsAt) {
  TempFolder folder;
  OldCollection old = testing::SmallCollection();  // 3 albums, 6 songs
  // Each of the four index records gets a fault of its own kind, so the list below also shows that
  // the check goes on after each problem.
  SetText(old.index[0].AlbumNo, "57");
  // As 16 bits without a sign, -1 is 65535, so from song 4 the range ends at 4 + 65535 - 1 =
  // 65538. Songs 4 and 5 can be read, and song 6 is past the end.
  SetText(old.index[1].SongCount, "-1");
  SetText(old.index[1].FirstSongNo, "4");
  // The text fits its field, so there is no overlong length to tell of and the line ends without a
  // detail in parentheses.
  SetText(old.index[2].AlbumNo, "1 2");
  SetText(old.index[3].FirstSongNo, "-2");
  old.Write(folder.path());
  Checked checked = RunCheck(folder.path());
  std::vector<std::string> lines;
  for (const Problem& p : checked.problems) lines.push_back(ProblemLine("m", p));
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "m: index record 0: AlbumNo: Read beyond end of file (album 57, the album "
                       "file has 3 records).",
                       "m: index record 1: SongCount: Read beyond end of file (songs 4 to 65538; "
                       "SongCount -1 counts 65535 songs; the song file has 6 records).",
                       "m: index record 2: AlbumNo: '1 2' is not a valid integer value.",
                       "m: index record 3: FirstSongNo: I/O error 131 (songs -2 to -2; song -2 is "
                       "a negative record number).",
                   }));
  // The conversion would stop at index record 0, so nothing counts as written, although all four
  // problems are counted.
  EXPECT_EQ(CheckSummary("m", checked.report),
            "m: 0 index records, 0 albums and 0 songs written before the conversion fails (of 4 "
            "index records), 4 problems.");
}

TEST(Check, ProblemsBeforeThePassesAndTheirHints) {
  // Each case spoils a fresh copy of the small collection and lists every line expected, in order.
  // Two missing files give two lines, because each old file is opened apart from the others; an
  // empty index still gives a problem at record 0.
  struct Case {
    const char* name;
    std::function<void(const std::string&)> spoil;
    std::vector<std::string> lines;
  } cases[] = {
      {"missing album and song files",
       [](const std::string& f) {
         std::filesystem::remove(f + "/music.alb");
         std::filesystem::remove(f + "/music.sng");
       },
       {"m: old album file music.alb: File not found.",
        "m: old song file music.sng: File not found."}},
      {"read-only index",
       [](const std::string& f) { ::chmod((f + "/music.ndx").c_str(), 0444); },
       {"m: old index file music.ndx: File access denied (the conversion opens the old files for "
        "writing too, although it never writes them: give this file write permission)."}},
      {"empty index",
       [](const std::string& f) { testing::WriteFileBytes(f + "/music.ndx", ""); },
       {"m: index record 0: Read beyond end of file (the index file is empty)."}},
      {"read-only new album file",
       [](const std::string& f) {
         // The file must exist for its permissions to stand in the way; a missing new file would
         // be no problem.
         testing::WriteFileBytes(f + "/music.cd", "old");
         ::chmod((f + "/music.cd").c_str(), 0444);
       },
       {"m: new album file music.cd: File access denied (the conversion must replace this file: "
        "give it write permission)."}},
  };
  for (const Case& c : cases) {
    TempFolder folder;
    testing::SmallCollection().Write(folder.path());
    c.spoil(folder.path());
    std::vector<std::string> lines;
    for (const Problem& p : RunCheck(folder.path()).problems) {
      lines.push_back(ProblemLine("m", p));
    }
    EXPECT_EQ(lines, c.lines) << c.name;
  }
}

TEST(Check, AHeldOldFileAndTooManyAlbums) {
  TempFolder folder;
  OldCollection old;
  old.AddAlbum("A");
  // One record beyond the limit, each pointing at album 0 with no songs, so that the count is the
  // only fault of the index.
  for (int i = 0; i < kMaxAlbums + 1; ++i) old.AddIndex("0", "0", "0");
  old.Write(folder.path());
  RecordFile held;
  AssignName(held, folder.File("music.sng"));
  OpenExisting(held, 1);
  CheckIo();
  Checked checked = RunCheck(folder.path());
  // The held file hides the excess of albums: the check returns after the old files when one fails
  // to open, before it counts any records. The second run below, with the file closed, finds the
  // excess.
  ASSERT_EQ(checked.problems.size(), 1u);
  EXPECT_EQ(ProblemLine("m", checked.problems[0]),
            "m: old song file music.sng: I/O error 32 (another program has this file open).");
  // Nothing is written, and the summary says so, not "0 index records".
  EXPECT_EQ(CheckSummary("m", checked.report),
            "m: the conversion fails before it writes a record, 1 problem.");
  EXPECT_EQ(CheckSummary("m", checked.report, true),
            "m: the salvage fails before it writes a record, 1 problem.");
  // Must come before the second check, which would otherwise meet the held file again.
  CloseRecordFile(held);
  CheckIo();

  checked = RunCheck(folder.path());
  ASSERT_EQ(checked.problems.size(), 1u);
  EXPECT_EQ(ProblemLine("m", checked.problems[0]),
            "m: old index file music.ndx: Too many albums for version 1.2x: 10001 (at most 10000; "
            "the new AlbumNo has four digits).");
  EXPECT_EQ(checked.report.albums, 0);
}

TEST(Check, TooManySongsStopsThePassThatWouldStartPastTheLimit) {
  // Sixteen passes of 65,535 songs end at song 1,048,560.
  TempFolder folder;
  testing::WritePastTheSongLimit(folder.path());
  // Past the limit the conversion reads no further record, nor does the
  // check: sixteen whole passes and the index record of the seventeenth.
  class ReadCounter : public ForwardingOsLayer {
   public:
    // Passes each call on to the platform's layer, so the check reads the real files while its
    // reads are counted.
    ReadCounter() : ForwardingOsLayer(PlatformOsLayer()) {}
    std::int32_t ReadAt(FileHandle file, void* buffer, std::size_t count, std::uint64_t offset,
                        std::size_t* done) override {
      ++reads;
      return ForwardingOsLayer::ReadAt(file, buffer, count, offset, done);
    }
    std::int64_t reads = 0;
  } counter;
  Checked checked;
  {
    // The counting layer is in use for this block alone, and counter is declared outside it
    // because it must outlive that use.
    ScopedOsLayer use(counter);
    checked = RunCheck(folder.path());
  }
  // Each whole pass reads one index record, one album and 65535 songs, one call for each record;
  // the last 1 is the index record of the seventeenth pass. Reading several records in one call
  // would change this number.
  EXPECT_EQ(counter.reads, 16 * (2 + 65535) + 1);
  ASSERT_EQ(checked.problems.size(), 1u);
  EXPECT_EQ(checked.problems[0].where, "index record 16");
  EXPECT_EQ(checked.problems[0].message,
            "Too many songs for version 1.2x: album starts at song 1048560 (at most 999999)");
  // The limit is on the song an album starts at, not on the songs in all: the sixteenth pass
  // starts at 15 * 65535 = 983025, within 999999, and is written whole. Only the next, at 1048560,
  // is refused.
  EXPECT_EQ(checked.report.albums, 16);
  EXPECT_EQ(checked.report.songs, 16 * 65535);
}

TEST(Check, TheCommandPrintsProblemsAndSummaryAndExits) {
  TempFolder good, bad;
  testing::SmallCollection().Write(good.path());
  OldCollection old = testing::SmallCollection();
  // The small collection has 3 albums, numbered 0 to 2, so album 7 is past the end. Index record 0
  // stays whole, which is why the summary counts one album written.
  SetText(old.index[1].AlbumNo, "7");
  old.Write(bad.path());
  std::string a = good.File("music.alb"), b = bad.File("music.alb");
  auto result = testing::RunProgram({ZELVO_CONVERT_EXE, "--check", a, b});
  // One collection with a problem decides the exit status, although the one before it has none;
  // both are still checked and summed up.
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.out,
            a + ": 4 index records, 4 albums and 7 songs to write, no problems.\n" + b +
                ": index record 1: AlbumNo: Read beyond end of file (album 7, the album file has "
                "3 records).\n" +
                b +
                ": 1 index record, 1 album and 3 songs written before the conversion fails (of 4 "
                "index records), 1 problem.\n");
  EXPECT_FALSE(testing::FileExists(good.File("music.dx")));
  EXPECT_EQ(testing::RunProgram({ZELVO_CONVERT_EXE, "--check", a}).exit_code, 0);
  // The two options exclude each other, and the command answers with 2, apart from the 1 of a
  // collection with problems.
  EXPECT_EQ(testing::RunProgram({ZELVO_CONVERT_EXE, "--check", "--verify", a}).exit_code, 2);
}

// The first line of the command's output or error, without its end.
std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

// Whatever stands in a collection's way, the check's verdict is the
// conversion's, and the check changes nothing on the way.
TEST(Check, AgreesWithTheConversionWhateverStandsInTheWay) {
  for (const testing::Obstacle& obstacle : testing::Obstacles()) {
    SCOPED_TRACE(obstacle.name);
#ifdef ZELVO_SANITIZED
    // The sanitizers' runtime opens files of its own when the first error
    // is raised, so it would be starved before the conversion.
    if (obstacle.descriptors != 0) continue;
#endif
    testing::ObstacleCourse course;
    // Returns why the obstacle could not be set up, or an empty string when it stands.
    std::string why = obstacle.make(course.folder, course.elsewhere);
    ASSERT_EQ(why, "");
    std::string album = course.folder + "/music.alb";
    char umask[8];
    std::snprintf(umask, sizeof umask, "%03o", static_cast<unsigned>(obstacle.umask));
    // The umask and the descriptor limit are set in a shell of the command's own, so they do not
    // touch the test's process or the next obstacle.
    std::string script = std::string("umask ") + umask + "; ";
    if (obstacle.descriptors != 0) {
      // Three descriptors are already taken by the standard streams, so the obstacle's number is
      // what the command has left for files.
      script += "ulimit -n " + std::to_string(3 + obstacle.descriptors) + "; ";
    }
    // The argument after the script becomes $0, here the command, and the rest become "$@", so
    // paths need no quoting of their own. With exec the command takes the shell's place, and its
    // exit status is the one returned.
    script += "exec \"$0\" \"$@\"";
    auto run = [&](std::vector<std::string> args) {
      std::vector<std::string> argv = {"/bin/sh", "-c", script, ZELVO_CONVERT_EXE};
      argv.insert(argv.end(), args.begin(), args.end());
      return testing::RunProgram(argv);
    };
    std::set<std::string> listing = Listing(course.folder);
    std::string elsewhere = testing::DescribeElsewhere(course.elsewhere);

    // The check goes first, since a conversion that succeeds leaves new files behind and the
    // folder would no longer be the same.
    auto check = run({"--check", album});
    EXPECT_EQ(Listing(course.folder), listing);
    EXPECT_EQ(testing::DescribeElsewhere(course.elsewhere), elsewhere);
    auto convert = run({"--quiet", album});
    EXPECT_EQ(testing::DescribeElsewhere(course.elsewhere), elsewhere);
    // A conversion that cannot start creates no file either.
    if (convert.exit_code != 0) {
      EXPECT_EQ(Listing(course.folder), listing);
    }

    // Only success or failure is compared, not the exact status, which may differ between the two.
    EXPECT_EQ(check.exit_code == 0, convert.exit_code == 0)
        << "check: " << check.out << "conversion: " << convert.err;
    const std::string& message = obstacle.message;
    std::string expected;
    if (!message.empty())
      expected.append("zelvo-convert: ").append(album + ": ").append(message + ".");
    // An obstacle without a message is one the conversion must get past, so the expected line is
    // then empty and --quiet must leave nothing in the error output.
    EXPECT_EQ(FirstLine(convert.err), expected);
    if (!message.empty()) {
      // The check puts the place of the problem between the path and the message and may add a
      // detail after it, so the message is looked for within the line instead of comparing the
      // whole.
      EXPECT_NE(FirstLine(check.out).find(": " + message), std::string::npos) << check.out;
    }
  }
}

}  // namespace
}  // namespace zelvo
