/*
 * Checks the collection conversion end to end: a test builds old records in memory, writes them to
 * a temporary folder, runs the conversion there and reads the new files back as bytes to compare.
 * The fixture supplies the folder and the file set, and several tests convert again with the same
 * file set to show that nothing of an earlier run carries over. Failures come from a table whose
 * entries spoil one good collection and state the message, progress and record counts that must
 * result. New files have to be read before the next run into the same folder, because that run
 * empties them.
 */
#include "conversion/conversion.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "conversion/conversion_test_support.h"
#include "testing/collection.h"

namespace zelvo {
namespace {

using testing::FileExists;
using testing::NewFiles;
using testing::OldCollection;
using testing::OldFiles;
using testing::ReadNewFiles;
using testing::ReadOldFiles;
using testing::RecordAt;
using testing::SetText;
using testing::TempFolder;
using testing::Text;

using testing::AllClosed;
using testing::Convert;
using testing::Outcome;

// Integer division drops a partial record at the end, so a caller that cares about whole records
// must check the remainder itself.
std::size_t Count(const std::string& bytes, std::size_t size) { return bytes.size() / size; }

// True for n == 0 as well, so a wrong size of zero would pass unnoticed.
bool AllZero(const std::uint8_t* bytes, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    if (bytes[i] != 0) return false;
  }
  return true;
}

// GoogleTest builds a new fixture for each test, so tests share no folder or file set. Members are
// destroyed in reverse order: files_ goes before the folder its files were opened in.
class ConversionTest : public ::testing::Test {
 protected:
  TempFolder folder_;
  FileSet files_;
};

TEST_F(ConversionTest, SmallCollectionConvertsFieldByField) {
  OldCollection old = testing::SmallCollection();
  old.Write(folder_.path());
  // Taken after the write and compared again after the run, to prove that the conversion leaves
  // the old files byte for byte as they were.
  OldFiles before = ReadOldFiles(folder_.path());

  Outcome outcome = Convert(files_, folder_.path());
  // An assertion that ends the test, because the record checks below mean nothing if the run
  // stopped early.
  ASSERT_EQ(outcome.error, "");
  EXPECT_EQ(outcome.reports, (std::vector<int>{25, 50, 75, 100}));
  EXPECT_TRUE(AllClosed(files_));
  EXPECT_EQ(ReadOldFiles(folder_.path()), before);

  NewFiles result = ReadNewFiles(folder_.path());
  // The sizes are asserted before any record is taken out by position, so that the loop below
  // stays inside the bytes read. Seven songs come from 3 + 0 + 3 + 1 over the four index records.
  ASSERT_EQ(result.index.size(), 4 * sizeof(IndexRecord));
  ASSERT_EQ(result.albums.size(), 4 * sizeof(AlbumRecord12));
  ASSERT_EQ(result.songs.size(), 7 * sizeof(SongRecord12));

  // index record: album number, first new song, song count text, old album
  struct Expect {
    // The number of songs appended before this album, not the old number. Three songs precede
    // records 1 and 2, so both say "3", since record 1 adds none; record 3 follows 3 + 0 + 3 songs
    // and says "6".
    const char* first_song_no;
    // Compared as text and not as a value, since the old count's characters are to be carried over
    // unchanged.
    const char* song_count;
    // New albums follow the order of the index, not of the old album file. Old album 0 is named by
    // records 0 and 3 and is therefore written twice.
    std::size_t old_album;
    // Old song 2 stands in two of the runs, so it has to appear twice among the new songs.
    std::vector<std::size_t> old_songs;
  } expected[] = {
      {"0", "3", 0, {0, 1, 2}},
      {"3", "0", 2, {}},
      {"3", "03", 1, {2, 3, 4}},  // "03" stays "03"
      {"6", "1", 0, {5}},
  };
  // Runs on across all four albums and is not reset, because the new song file is one unbroken
  // sequence in index order.
  std::size_t new_song = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE("index record " + std::to_string(i));
    const IndexRecord& old_index = old.index[i];
    auto index = RecordAt<IndexRecord>(result.index, i);
    EXPECT_EQ(Text(index.IndexText1), Text(old_index.IndexText1));
    EXPECT_EQ(Text(index.IndexText2), Text(old_index.IndexText2));
    EXPECT_EQ(Text(index.IndexText3), Text(old_index.IndexText3));
    // The new album number is the record's own position, whatever album number the old index held:
    // record 1 pointed to old album 2 and now says "1".
    EXPECT_EQ(Text(index.AlbumNo), std::to_string(i));
    EXPECT_EQ(Text(index.FirstSongNo), expected[i].first_song_no);
    EXPECT_EQ(Text(index.SongCount), expected[i].song_count);
    EXPECT_EQ(index.Mark, old_index.Mark);

    auto album = RecordAt<AlbumRecord12>(result.albums, i);
    const AlbumRecord10& old_album = old.albums[expected[i].old_album];
    EXPECT_EQ(Text(album.AlbumText1), Text(old_album.AlbumText1));
    EXPECT_EQ(Text(album.AlbumText2), Text(old_album.AlbumText2));
    EXPECT_EQ(Text(album.AlbumText3), Text(old_album.AlbumText3));
    EXPECT_EQ(Text(album.AlbumText4), Text(old_album.AlbumText4));
    // This text is not compared with an old field: the conversion fills it with the single
    // character "0" and leaves its other 29 bytes zero.
    EXPECT_EQ(album.AlbumText12.length, 1);
    EXPECT_EQ(album.AlbumText12.chars[0], '0');
    EXPECT_TRUE(AllZero(album.AlbumText12.chars + 1, 29));
    EXPECT_EQ(Text(album.AlbumText5), Text(old_album.AlbumText5));
    EXPECT_EQ(Text(album.AlbumText6), Text(old_album.AlbumText6));
    EXPECT_EQ(Text(album.AlbumText7), Text(old_album.AlbumText7));
    EXPECT_EQ(Text(album.AlbumText8), Text(old_album.AlbumText8));
    EXPECT_EQ(album.AlbumByte1, old_album.AlbumByte1);
    EXPECT_EQ(album.AlbumByte2, 0);
    EXPECT_EQ(Text(album.AlbumText9), Text(old_album.AlbumText9));
    EXPECT_EQ(Text(album.AlbumText10), Text(old_album.AlbumText10));
    EXPECT_EQ(Text(album.AlbumText11), Text(old_album.AlbumText11));
    EXPECT_TRUE(AllZero(album.AlbumReserved, sizeof album.AlbumReserved));
    EXPECT_EQ(Text(album.FirstSongNo), expected[i].first_song_no);
    EXPECT_EQ(Text(album.SongCount), expected[i].song_count);
    // The album's mark comes from the index record that names it. Two index records that share an
    // old album can thus give their copies different marks.
    EXPECT_EQ(album.Mark, old_index.Mark);

    for (std::size_t old_song_no : expected[i].old_songs) {
      auto song = RecordAt<SongRecord12>(result.songs, new_song++);
      const SongRecord10& old_song = old.songs[old_song_no];
      EXPECT_EQ(Text(song.SongText1), Text(old_song.SongText1));
      EXPECT_EQ(Text(song.SongText2), Text(old_song.SongText2));
      EXPECT_EQ(Text(song.SongText3), Text(old_song.SongText3));
      EXPECT_EQ(Text(song.SongText4), Text(old_song.SongText4));
      EXPECT_EQ(Text(song.SongText5), Text(old_song.SongText5));
      EXPECT_EQ(Text(song.SongText6), Text(old_song.SongText6));
      EXPECT_TRUE(AllZero(song.SongReserved1, sizeof song.SongReserved1));
      EXPECT_TRUE(AllZero(song.SongReserved2, sizeof song.SongReserved2));
    }
  }
  // Confirms that the expected runs covered every song in the new file, so none was left
  // unchecked.
  EXPECT_EQ(new_song, 7u);
}

TEST_F(ConversionTest, SummaryCountsWhatTheNewFilesHold) {
  testing::SmallCollection().Write(folder_.path());
  ConversionSummary summary;
  // Called directly because the Convert helper has no way to pass a summary. The null progress
  // callback also shows that a run works without one.
  ConversionRun(files_, folder_.path(), "music.alb", nullptr, &summary);
  EXPECT_EQ(summary.albums, 4);
  EXPECT_EQ(summary.songs, 7);  // the shared song counts twice
}

TEST_F(ConversionTest, AnyNameWithTheBaseNameConvertsTheSameCollection) {
  testing::SmallCollection().Write(folder_.path());
  ASSERT_EQ(Convert(files_, folder_.path()).error, "");
  NewFiles reference = ReadNewFiles(folder_.path());
  // The base name ends at the first dot and not the last: "music.whatever.txt" is first cut to the
  // eight characters "music.wh" and then, at the dot in position 6, to "music". The extension
  // typed does not matter, even that of another file of the set, and neither does its absence.
  for (const char* name : {"music.ndx", "music.sng", "music.whatever.txt", "music"}) {
    ASSERT_EQ(Convert(files_, folder_.path(), name).error, "") << name;
    EXPECT_EQ(ReadNewFiles(folder_.path()), reference) << name;
  }
}

// The new records are built in buffers that live through the run, and a shorter text overwrites
// only its own characters. The tail of the previous record's text therefore stays in the file
// behind it, and the expected bytes here hold the conversion to that.
TEST_F(ConversionTest, BytesPastAFieldsLengthKeepTheLongerValueOfTheRecordBefore) {
  OldCollection old;
  old.AddAlbum("A long album title");
  old.AddAlbum("Short");
  old.AddSong("A rather long song title");
  old.AddSong("Tiny");
  old.AddIndex("0", "0", "1", "A long index text");
  old.AddIndex("1", "1", "1", "Brief");
  // The old record's bytes past its length are not copied.
  std::memset(old.index[1].IndexText1.chars + 5, 'Z', 25);
  old.Write(folder_.path());
  ASSERT_EQ(Convert(files_, folder_.path()).error, "");

  NewFiles result = ReadNewFiles(folder_.path());
  auto index = RecordAt<IndexRecord>(result.index, 1);
  EXPECT_EQ(Text(index.IndexText1), "Brief");
  // Reads past the stored length on purpose. "Brief" replaces the first five of the 17 characters
  // of "A long index text", which leaves "g index text" behind it; a 'Z' here would mean that the
  // old record's own tail had been copied.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(index.IndexText1.chars), 17), "Briefg index text");
  auto album = RecordAt<AlbumRecord12>(result.albums, 1);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(album.AlbumText1.chars), 18), "Shortg album title");
  auto song = RecordAt<SongRecord12>(result.songs, 1);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(song.SongText1.chars), 24),
            "Tinyther long song title");

  // A later run starts from clean buffers: nothing of this collection leaks
  // into the next one.
  TempFolder other;
  OldCollection fresh;
  fresh.AddAlbum("Short");
  fresh.AddSong("Tiny");
  fresh.AddIndex("0", "0", "1", "Brief");
  fresh.Write(other.path());
  ASSERT_EQ(Convert(files_, other.path()).error, "");
  NewFiles clean = ReadNewFiles(other.path());
  auto clean_index = RecordAt<IndexRecord>(clean.index, 0);
  // The same five characters as above, but as the first record of a new run, so the other 25 bytes
  // of the field must be zero.
  EXPECT_TRUE(AllZero(clean_index.IndexText1.chars + 5, 25));
  auto clean_album = RecordAt<AlbumRecord12>(clean.albums, 0);
  EXPECT_TRUE(AllZero(clean_album.AlbumText1.chars + 5, 25));
}

TEST_F(ConversionTest, OverlongLengthBytesGiveFullFieldsAndParseTheFieldsOwnCharacters) {
  OldCollection old;
  old.AddAlbum("Album");
  old.AddSong("Song");
  IndexRecord& index = old.AddIndex("0", "0", "1", "x", 0);
  std::memcpy(index.IndexText3.chars, "0123456789", 10);
  // Claims twelve characters in a field that has ten, so the reader must stop at the field's
  // capacity and not run into the bytes that follow.
  index.IndexText3.length = 12;
  index.AlbumNo.length = 200;  // "0" then NUL bytes: the value is 0
  std::memcpy(old.albums[0].AlbumText2.chars, std::string(50, 'w').data(), 50);
  old.albums[0].AlbumText2.length = 60;
  old.Write(folder_.path());
  ASSERT_EQ(Convert(files_, folder_.path()).error, "");

  NewFiles result = ReadNewFiles(folder_.path());
  EXPECT_EQ(Text(RecordAt<IndexRecord>(result.index, 0).IndexText3), "0123456789");
  // The length byte is written back as 10, not copied as 12, so the new file no longer carries an
  // impossible length.
  EXPECT_EQ(RecordAt<IndexRecord>(result.index, 0).IndexText3.length, 10);
  EXPECT_EQ(Text(RecordAt<AlbumRecord12>(result.albums, 0).AlbumText2), std::string(50, 'w'));
}

// One report follows each index record, with the percentage rounded down: of three records, the
// first gives 100 / 3 = 33, the second 200 / 3 = 66 and the last exactly 100.
TEST_F(ConversionTest, ProgressRisesToOneHundred) {
  struct Case {
    int records;
    std::vector<int> reports;
  } cases[] = {
      {1, {100}},
      {2, {50, 100}},
      {3, {33, 66, 100}},
      {5, {20, 40, 60, 80, 100}},
  };
  for (const Case& c : cases) {
    TempFolder folder;
    OldCollection old;
    old.AddAlbum("A");
    // Each record names album 0 and has no songs, so progress depends on the number of index
    // records alone, not on the size of the album or song file.
    for (int i = 0; i < c.records; ++i) old.AddIndex("0", "0", "0");
    old.Write(folder.path());
    Outcome outcome = Convert(files_, folder.path());
    EXPECT_EQ(outcome.error, "");
    EXPECT_EQ(outcome.reports, c.reports) << c.records << " records";
  }
}

TEST_F(ConversionTest, OldFilesNamedInAnotherCaseAreFound) {
  testing::SmallCollection().Write(folder_.path(), "MUSIC");
  // The upper-case names of the old files, as an old system wrote them.
  for (const char* ext : {".ndx", ".alb", ".sng"}) {
    std::string from = folder_.File(std::string("MUSIC") + ext);
    std::string upper = ext;
    for (char& ch : upper) ch = static_cast<char>(std::toupper(ch));
    ASSERT_EQ(std::rename(from.c_str(), folder_.File("MUSIC" + upper).c_str()), 0);
  }
  // Collected in a set, so the order in which the folder lists its files does not affect the
  // comparison.
  auto names = [&] {
    std::set<std::string> listed;
    for (const auto& entry : std::filesystem::directory_iterator(folder_.path())) {
      listed.insert(entry.path().filename().string());
    }
    return listed;
  };
  std::set<std::string> expected = names();  // as the file system keeps the names
  ASSERT_EQ(Convert(files_, folder_.path(), "music.alb").error, "");
  // The new files take the old index's case: one set whatever was typed.
  expected.insert({"MUSIC.dx", "MUSIC.cd", "MUSIC.sg"});
  // Comparing the whole listing also rules out a second set of new files in the typed case, such
  // as music.dx beside MUSIC.dx.
  EXPECT_EQ(names(), expected);
  EXPECT_EQ(ReadNewFiles(folder_.path(), "MUSIC").index.size(), 4 * sizeof(IndexRecord));
}

// A collection that fails, what the run says, and what the new files hold.
struct FailureCase {
  const char* name;
  // Damages the five-album collection in memory before it is written, so everything in front of
  // the damaged record stays good.
  std::function<void(OldCollection&)> spoil;
  const char* error;
  // Whole records left in the new files after the failure. Songs can outnumber what the index
  // accounts for, because an album's songs are appended before its album and index records.
  std::size_t index_records, album_records, song_records;
  // Only completed index records are reported: a failure in record 2 of five, counted from 0,
  // leaves {20, 40}.
  std::vector<int> reports;
};

// ConversionTest already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class ConversionFailureTest : public ConversionTest,
                              public ::testing::WithParamInterface<FailureCase> {};

// Five index records of two songs each over ten old songs.
OldCollection FiveAlbums() {
  OldCollection old;
  for (const char* title : {"One", "Two", "Three", "Four", "Five"}) old.AddAlbum(title);
  for (int s = 0; s < 10; ++s) old.AddSong("Song " + std::to_string(s));
  for (int i = 0; i < 5; ++i) {
    // Album i owns old songs 2i and 2i + 1, so old and new song numbers agree in a good run and
    // the counts in the failure table can be worked out by hand.
    old.AddIndex(std::to_string(i), std::to_string(2 * i), "2");
  }
  return old;
}

TEST_P(ConversionFailureTest, StopsWhereItMustAndKeepsWhatWasAppended) {
  const FailureCase& c = GetParam();
  OldCollection old = FiveAlbums();
  c.spoil(old);
  old.Write(folder_.path());
  OldFiles before = ReadOldFiles(folder_.path());

  Outcome outcome = Convert(files_, folder_.path());
  EXPECT_EQ(outcome.error, c.error);
  EXPECT_EQ(outcome.reports, c.reports);
  EXPECT_TRUE(AllClosed(files_));
  EXPECT_EQ(ReadOldFiles(folder_.path()), before);
  NewFiles result = ReadNewFiles(folder_.path());
  EXPECT_EQ(Count(result.index, sizeof(IndexRecord)), c.index_records);
  EXPECT_EQ(Count(result.albums, sizeof(AlbumRecord12)), c.album_records);
  // Songs copied before the failure stay. A run of 3 from song 9 adds song 9 and then fails at 10,
  // giving 4 + 1 = 5; a count of -1 from song 4 copies songs 4 to 9 before the end stops it,
  // giving 2 + 6 = 8.
  EXPECT_EQ(Count(result.songs, sizeof(SongRecord12)), c.song_records);
  EXPECT_EQ(result.index.size() % sizeof(IndexRecord), 0u);

  // What was appended is exactly what a good run appends first.
  FileSet good_files;
  TempFolder good;
  OldCollection mended = FiveAlbums();
  mended.Write(good.path());
  // Only index and album bytes are compared with the good run. The songs of the failing album may
  // be others than a good run copies, as when its first song was changed.
  if (c.index_records > 0 && Convert(good_files, good.path()).error.empty()) {
    NewFiles reference = ReadNewFiles(good.path());
    EXPECT_EQ(result.index, reference.index.substr(0, result.index.size()));
    EXPECT_EQ(result.albums, reference.albums.substr(0, result.albums.size()));
  }

  // The same file set converts a good collection right after the failure.
  mended.Write(folder_.path());
  // Succeeds only if the failed run released its files and left no state in the set that hinders
  // the next one.
  EXPECT_EQ(Convert(files_, folder_.path()).error, "");
}

// Takes text and not numbers, so that a case can store an empty, negative or non-numeric field.
void SetSongField(OldCollection& old, std::size_t i, const char* first, const char* count) {
  SetText(old.index[i].FirstSongNo, first);
  SetText(old.index[i].SongCount, count);
}

// A table: one case a row.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Failures, ConversionFailureTest,
    ::testing::Values(
        FailureCase{"AlbumNoNotANumber", [](OldCollection& o) { SetText(o.index[2].AlbumNo, "x1"); },
                    "'x1' is not a valid integer value", 2, 2, 4, {20, 40}},
        FailureCase{"AlbumNoWithBlankInside",
                    [](OldCollection& o) { SetText(o.index[0].AlbumNo, "1 2"); },
                    "'1 2' is not a valid integer value", 0, 0, 0, {}},
        FailureCase{"AlbumNoPastTheEnd", [](OldCollection& o) { SetText(o.index[1].AlbumNo, "5"); },
                    "Read beyond end of file", 1, 1, 2, {20}},
        FailureCase{"AlbumNoNegative", [](OldCollection& o) { SetText(o.index[1].AlbumNo, "-1"); },
                    "I/O error 131", 1, 1, 2, {20}},
        FailureCase{"SongCountEmpty", [](OldCollection& o) { SetSongField(o, 3, "6", ""); },
                    "'' is not a valid integer value", 3, 3, 6, {20, 40, 60}},
        FailureCase{"FirstSongNoNotANumber", [](OldCollection& o) { SetSongField(o, 2, "zz", "2"); },
                    "'zz' is not a valid integer value", 2, 2, 4, {20, 40}},
        FailureCase{"SongRunPastTheEnd", [](OldCollection& o) { SetSongField(o, 2, "9", "3"); },
                    "Read beyond end of file", 2, 2, 5, {20, 40}},
        FailureCase{"NegativeSongCountCopiesToTheEnd",
                    [](OldCollection& o) { SetSongField(o, 1, "4", "-1"); },
                    "Read beyond end of file", 1, 1, 8, {20}},
        FailureCase{"NegativeFirstSong", [](OldCollection& o) { SetSongField(o, 0, "-1", "1"); },
                    "I/O error 131", 0, 0, 0, {}},
        FailureCase{"FirstSongFarPastTheEnd",
                    [](OldCollection& o) { SetSongField(o, 0, "$FFFFF", "2"); },
                    "Read beyond end of file", 0, 0, 0, {}},
        FailureCase{"EmptyIndex", [](OldCollection& o) { o.index.clear(); },
                    "Read beyond end of file", 0, 0, 0, {}}),
    // clang-format on
    [](const ::testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

// With a count of 0 the first song number is not looked at, so "zz" passes here, although the
// failure table shows it stopping a run when the count is 2. Albums 1 and 2 both start at song 2,
// because album 1 adds nothing to the two songs of album 0.
TEST_F(ConversionTest, ZeroSongsNeverParseTheFirstSongNumber) {
  OldCollection old = FiveAlbums();
  SetSongField(old, 1, "zz", "0");
  old.Write(folder_.path());
  ASSERT_EQ(Convert(files_, folder_.path()).error, "");
  NewFiles result = ReadNewFiles(folder_.path());
  EXPECT_EQ(Text(RecordAt<AlbumRecord12>(result.albums, 1).FirstSongNo), "2");
  EXPECT_EQ(Text(RecordAt<AlbumRecord12>(result.albums, 2).FirstSongNo), "2");
}

TEST_F(ConversionTest, AFailedOpenCreatesAndEmptiesNoNewFile) {
  for (const char* missing : {"music.ndx", "music.alb", "music.sng"}) {
    SCOPED_TRACE(missing);
    TempFolder folder;
    testing::SmallCollection().Write(folder.path());
    // Planted to show that the old files are all opened before any new file is touched. Even when
    // music.sng, the last old file in the opening order, is missing, this content must survive.
    testing::WriteFileBytes(folder.File("music.cd"), "earlier new album file");
    std::remove(folder.File(missing).c_str());
    EXPECT_EQ(Convert(files_, folder.path()).error, "File not found");
    EXPECT_TRUE(AllClosed(files_));
    EXPECT_FALSE(FileExists(folder.File("music.dx")));
    EXPECT_FALSE(FileExists(folder.File("music.sg")));
    EXPECT_EQ(testing::ReadFileBytes(folder.File("music.cd")), "earlier new album file");
  }
  // A folder that does not exist gives a different message from a file missing in an existing
  // folder.
  EXPECT_EQ(Convert(files_, folder_.path() + "/gone").error, "Invalid filename");
}

TEST_F(ConversionTest, EarlierNewFilesAreEmptiedBeforeTheFirstPass) {
  OldCollection old = FiveAlbums();
  old.Write(folder_.path());
  // A run that appended to this earlier file instead of emptying it would end with more than the
  // ten songs expected below.
  testing::WriteFileBytes(folder_.File("music.sg"), std::string(std::size_t{139} * 50, 's'));
  ASSERT_EQ(Convert(files_, folder_.path()).error, "");
  EXPECT_EQ(ReadNewFiles(folder_.path()).songs.size(), 10 * sizeof(SongRecord12));
}

TEST_F(ConversionTest, TooManyAlbumsIsRefusedBeforeAnyNewFileExists) {
  OldCollection old;
  old.AddAlbum("A");
  // The limit applies to index records, since each becomes a new album. Here 10001 of them share a
  // single old album and are still refused.
  for (int i = 0; i < kMaxAlbums + 1; ++i) old.AddIndex("0", "0", "0");
  old.Write(folder_.path());
  EXPECT_EQ(Convert(files_, folder_.path()).error,
            "Too many albums for version 1.2x: 10001 (at most 10000)");
  EXPECT_FALSE(FileExists(folder_.File("music.dx")));
  EXPECT_TRUE(AllClosed(files_));

  old.index.pop_back();  // exactly the most the new index can number
  old.Write(folder_.path());
  Outcome outcome = Convert(files_, folder_.path());
  EXPECT_EQ(outcome.error, "");
  EXPECT_EQ(ReadNewFiles(folder_.path()).index.size(), 10000 * sizeof(IndexRecord));
}

TEST_F(ConversionTest, TooManySongsStopsThePassThatWouldStartPastTheLimit) {
#ifdef _WIN32
  // A million songs through Wine's server take minutes; the limit is the
  // engine's, the same on every platform, and its test runs on Linux.
  GTEST_SKIP() << "too slow under Wine";
#endif
  testing::WritePastTheSongLimit(folder_.path());

  // Sixteen albums of 65535 songs are copied in full. The limit is on where an album starts, not
  // where it ends: album 15 starts at 15 * 65535 = 983025 and is allowed, although its songs run
  // past 999999. The next would start at 16 * 65535 = 1048560 and is refused.
  Outcome outcome = Convert(files_, folder_.path());
  EXPECT_EQ(outcome.error,
            "Too many songs for version 1.2x: album starts at song 1048560 (at most 999999)");
  NewFiles result = ReadNewFiles(folder_.path());
  // What was appended before the refusal is kept, as with the other failures in mid-run; the
  // refused album leaves neither an index record nor songs.
  EXPECT_EQ(Count(result.index, sizeof(IndexRecord)), 16u);
  EXPECT_EQ(Count(result.songs, sizeof(SongRecord12)), 16u * 65535u);
  EXPECT_EQ(Text(RecordAt<IndexRecord>(result.index, 15).FirstSongNo), "983025");
}

}  // namespace
}  // namespace zelvo
