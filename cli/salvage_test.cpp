// zelvo-convert --salvage: what it leaves out of a damaged collection, what
// its new files hold, and that its check and its verification agree with it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "cli/problem.h"
#include "conversion/check.h"
#include "conversion/conversion.h"
#include "conversion/passes.h"
#include "conversion/verify.h"
#include "storage/errors.h"
#include "storage/os.h"
#include "testing/collection.h"
#include "testing/process.h"

namespace zelvo {
namespace {

using testing::OldCollection;
using testing::SetText;
using testing::TempFolder;

// The collection that the damaged records are put into: the small one, with
// an album and a song of full-length texts that only damaged records and
// the last record name, and that last record naming that album again.
OldCollection BaseCollection() {
  OldCollection c = testing::SmallCollection();  // 3 albums, 6 songs, 4 records
  AlbumRecord10& album = c.AddAlbum("An album title of thirty chars", 9);  // album 3
  SetText(album.AlbumText2, std::string(50, 'w'));
  SetText(album.AlbumText11, "eightchr");
  SetText(c.AddSong(std::string(50, 's')).SongText2, std::string(30, 'c'));  // song 6
  c.AddIndex("3", "6", "1", "Long album once more", 3);
  return c;
}

// One kind of damage: what it does to an index record, and the field and
// message that the record is left out with.
struct Damage {
  const char* name;
  std::function<void(IndexRecord&)> spoil;
  const char* field;
  const char* message;
};

const std::vector<Damage>& Damages() {
  static const std::vector<Damage> kDamages = {
      {"AlbumNo no integer", [](IndexRecord& r) { SetText(r.AlbumNo, "?4"); }, "AlbumNo",
       "'?4' is not a valid integer value"},
      {"AlbumNo past the album file", [](IndexRecord& r) { SetText(r.AlbumNo, "4"); }, "AlbumNo",
       "Read beyond end of file"},
      {"negative AlbumNo", [](IndexRecord& r) { SetText(r.AlbumNo, "-1"); }, "AlbumNo",
       "I/O error 131"},
      {"SongCount no integer", [](IndexRecord& r) { SetText(r.SongCount, "x"); }, "SongCount",
       "'x' is not a valid integer value"},
      {"FirstSongNo no integer", [](IndexRecord& r) { SetText(r.FirstSongNo, "1 2"); },
       "FirstSongNo", "'1 2' is not a valid integer value"},
      {"songs past the song file",
       [](IndexRecord& r) {
         SetText(r.FirstSongNo, "5");
         SetText(r.SongCount, "3");
       },
       "SongCount", "Read beyond end of file"},
      {"FirstSongNo past the song file", [](IndexRecord& r) { SetText(r.FirstSongNo, "7"); },
       "FirstSongNo", "Read beyond end of file"},
      {"negative FirstSongNo", [](IndexRecord& r) { SetText(r.FirstSongNo, "-1"); }, "FirstSongNo",
       "I/O error 131"},
      {"SongCount that wraps to 65535", [](IndexRecord& r) { SetText(r.SongCount, "-1"); },
       "SongCount", "Read beyond end of file"},
  };
  return kDamages;
}

// A damaged record: full-length texts and the long album and song, so that
// what it puts into the record buffers shows if it is not undone.
IndexRecord DamagedRecord(const Damage& damage) {
  OldCollection c;
  IndexRecord& r = c.AddIndex("3", "4", "3", "A damaged record, thirty chars", 77);
  SetText(r.IndexText2, std::string(50, 'd'));
  SetText(r.IndexText3, "tenchars!!");
  damage.spoil(r);
  return r;
}

// A collection with damaged records at positions of the new index (before
// the base's record of that number; past the end for the last).
struct DamagedCase {
  std::string name;
  std::vector<std::pair<std::size_t, const Damage*>> damage;  // ascending positions
};

struct Built {
  OldCollection damaged;
  OldCollection kept;  // the same without the damaged records
  std::vector<std::int32_t> left_out;
  std::vector<const Damage*> kinds;
};

Built Build(const DamagedCase& c, const OldCollection& base) {
  Built built{base, base, {}, {}};
  built.damaged.index.clear();
  std::size_t next = 0;
  auto put_damage_at = [&](std::size_t position) {
    for (; next < c.damage.size() && c.damage[next].first == position; ++next) {
      built.left_out.push_back(static_cast<std::int32_t>(built.damaged.index.size()));
      built.kinds.push_back(c.damage[next].second);
      built.damaged.index.push_back(DamagedRecord(*c.damage[next].second));
    }
  };
  for (std::size_t i = 0; i < base.index.size(); ++i) {
    put_damage_at(i);
    built.damaged.index.push_back(base.index[i]);
  }
  put_damage_at(base.index.size());
  return built;
}

std::vector<DamagedCase> Cases() {
  std::vector<DamagedCase> cases;
  const std::size_t last = BaseCollection().index.size();
  for (const Damage& d : Damages()) {
    for (auto [where, at] :
         {std::pair{"first", std::size_t{0}}, {"middle", std::size_t{2}}, {"last", last}}) {
      cases.push_back({std::string(d.name) + ", " + where, {{at, &d}}});
    }
  }
  const auto& k = Damages();
  cases.push_back({"several", {{0, &k[5]}, {1, &k[0]}, {1, &k[8]}, {3, &k[1]}, {last, &k[7]}}});
  return cases;
}

// What a salvage did: its lines, its summary, or the error it stopped with.
struct Salvaged {
  std::vector<std::string> lines;
  ConversionSummary summary;
  std::string error;
};

Salvaged Salvage(const std::string& folder) {
  Salvaged s;
  LeaveOutPolicy policy(
      [&](const PassProblem& p) { s.lines.push_back(ProblemLine("m", DescribePassProblem(p))); });
  FileSet files;
  try {
    ConversionRun(files, folder, "music.alb", nullptr, &s.summary, &policy);
  } catch (const Exception& e) {
    s.error = e.Message();
  }
  return s;
}

// The new files of the conversion of what was kept; none at all when
// nothing was, as a salvage that left out every record writes.
testing::NewFiles ConversionOfKept(const OldCollection& kept) {
  if (kept.index.empty()) return {};
  TempFolder folder;
  kept.Write(folder.path());
  FileSet files;
  ConversionRun(files, folder.path(), "music.alb", nullptr);
  return testing::ReadNewFiles(folder.path());
}

void ExpectSalvageOf(const Built& built, const std::string& name) {
  SCOPED_TRACE(name);
  TempFolder folder;
  built.damaged.Write(folder.path());
  const testing::OldFiles old_before = testing::ReadOldFiles(folder.path());

  // What the check of a salvage lists comes first: it writes nothing.
  std::vector<std::string> checked;
  CheckReport report = CheckCollection(
      folder.path(), "music.alb",
      [&](const Problem& p) {
        checked.push_back(ProblemLine("m", p));
        return true;
      },
      true);
  EXPECT_FALSE(testing::FileExists(folder.File("music.dx")));

  Salvaged s = Salvage(folder.path());
  ASSERT_EQ(s.error, "");
  const testing::NewFiles want = ConversionOfKept(built.kept);
  EXPECT_TRUE(testing::ReadNewFiles(folder.path()) == want) << "the new files are not those of "
                                                               "the collection without the "
                                                               "damaged records";
  EXPECT_EQ(testing::ReadOldFiles(folder.path()), old_before);

  ASSERT_EQ(s.lines.size(), built.left_out.size());
  for (std::size_t i = 0; i < s.lines.size(); ++i) {
    const std::string start = "m: index record " + std::to_string(built.left_out[i]) + ": " +
                              built.kinds[i]->field + ": " + built.kinds[i]->message;
    EXPECT_EQ(s.lines[i].rfind(start, 0), 0u) << s.lines[i] << "\nshould start with " << start;
  }
  EXPECT_EQ(s.summary.left_out, static_cast<std::int32_t>(built.left_out.size()));
  EXPECT_EQ(s.summary.albums, static_cast<std::int32_t>(built.kept.index.size()));
  EXPECT_EQ(s.summary.songs, static_cast<std::int32_t>(want.songs.size() / sizeof(SongRecord12)));

  EXPECT_EQ(checked, s.lines);
  EXPECT_EQ(report.problem_count, 0);
  EXPECT_EQ(report.left_out, s.summary.left_out);
  EXPECT_EQ(report.albums, s.summary.albums);
  EXPECT_EQ(report.songs, s.summary.songs);

  std::vector<std::string> verified;
  VerifyReport verify = VerifyCollection(
      folder.path(), "music.alb",
      [&](const Problem& p) {
        verified.push_back(ProblemLine("m", p));
        return true;
      },
      true);
  EXPECT_EQ(verified, s.lines);
  EXPECT_EQ(verify.differences, 0);
  EXPECT_EQ(verify.left_out, s.summary.left_out);
  EXPECT_EQ(verify.albums, s.summary.albums);
}

TEST(Salvage, LeavesOutEachDamagedRecordAndWritesTheConversionOfTheRest) {
  const OldCollection base = BaseCollection();
  for (const DamagedCase& c : Cases()) ExpectSalvageOf(Build(c, base), c.name);
}

TEST(Salvage, OfACollectionWhoseEveryRecordIsDamaged) {
  OldCollection base = BaseCollection();
  base.index.clear();
  DamagedCase all{"every record damaged", {}};
  for (const Damage& d : Damages()) all.damage.emplace_back(0, &d);
  ExpectSalvageOf(Build(all, base), all.name);
}

// A record past the end of its album and song files by a file's partial
// last record: the record is not whole, so it is not there.
TEST(Salvage, ARecordInAPartialLastRecordIsNotThere) {
  OldCollection base = BaseCollection();
  DamagedCase c{"song in the partial record", {}};
  Damage past{"FirstSongNo at the partial record",
              [](IndexRecord& r) {
                SetText(r.FirstSongNo, "7");
                SetText(r.SongCount, "1");
              },
              "FirstSongNo", "Read beyond end of file"};
  c.damage.emplace_back(1, &past);
  Built built = Build(c, base);
  TempFolder folder;
  built.damaged.Write(folder.path());
  std::string songs = testing::ReadFileBytes(folder.File("music.sng"));
  testing::WriteFileBytes(folder.File("music.sng"), songs + std::string(95, 'p'));
  Salvaged s = Salvage(folder.path());
  ASSERT_EQ(s.error, "");
  ASSERT_EQ(s.lines.size(), 1u);
  EXPECT_EQ(s.lines[0],
            "m: index record 1: FirstSongNo: Read beyond end of file (songs 7 to 7; the song file "
            "has 7 records).");
}

// What is not one record's own damage stops a salvage as it stops the
// conversion, with the same message.
TEST(Salvage, StopsWhereNoRecordCanBeLeftOut) {
  struct Case {
    const char* name;
    std::function<void(const std::string&)> spoil;
    const char* message;
    bool new_files;  // whether the run gets as far as creating them
  };
  std::vector<Case> cases = {
      {"missing song file", [](const std::string& f) { std::filesystem::remove(f + "/music.sng"); },
       "File not found", false},
      {"empty index", [](const std::string& f) { testing::WriteFileBytes(f + "/music.ndx", ""); },
       "Read beyond end of file", true},
      {"past the album limit",
       [](const std::string& f) {
         OldCollection old = BaseCollection();
         while (old.index.size() <= kMaxAlbums) old.index.push_back(DamagedRecord(Damages()[0]));
         old.Write(f);
       },
       "Too many albums for version 1.2x: 10001 (at most 10000)", false},
  };
#ifndef _WIN32
  // A million songs: too many calls for Wine's pace.
  cases.push_back({"past the song limit",
                   [](const std::string& f) { testing::WritePastTheSongLimit(f); },
                   "Too many songs for version 1.2x: album starts at song 1048560 (at most "
                   "999999)",
                   true});
#endif
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    BaseCollection().Write(folder.path());
    c.spoil(folder.path());
    Salvaged s = Salvage(folder.path());
    EXPECT_EQ(s.error, c.message);
    EXPECT_TRUE(s.lines.empty());
    EXPECT_EQ(testing::FileExists(folder.File("music.dx")), c.new_files);
    FileSet files;
    std::string conversion;
    try {
      ConversionRun(files, folder.path(), "music.alb", nullptr);
    } catch (const Exception& e) {
      conversion = e.Message();
    }
    EXPECT_EQ(conversion, c.message);
  }
}

// The command: the lines and the summary, the status, and the flag that
// takes no value.
// An old file that cannot be counted: a salvage counts the old album and
// song files before it creates anything and fails there, and its check says
// so; a plain conversion never counts them, nor does its check fail for
// them.  The failing count needs a layer: a plain file's size does not fail
// on demand.
TEST(Salvage, AnOldFileThatCannotBeCountedStopsItAndItsCheck) {
  class FailingSecondSize final : public ForwardingOsLayer {
   public:
    FailingSecondSize() : ForwardingOsLayer(PlatformOsLayer()) {}
    std::int32_t Size(FileHandle file, std::uint64_t* size) override {
      // The old index is counted first, the old album file second.
      if (++sizes_ == 2) return io::kDeviceError;
      return next().Size(file, size);
    }
    void Reset() { sizes_ = 0; }

   private:
    int sizes_ = 0;
  } failing;
  TempFolder folder;
  testing::SmallCollection().Write(folder.path());
  ScopedOsLayer scoped(failing);

  std::string salvage;
  try {
    FileSet files;
    LeaveOutPolicy leave_out(nullptr);
    ConversionRun(files, folder.path(), "music.alb", nullptr, nullptr, &leave_out);
  } catch (const Exception& e) {
    salvage = e.Message();
  }
  EXPECT_EQ(salvage, "I/O error 1117");
  EXPECT_FALSE(testing::FileExists(folder.File("music.dx")));

  failing.Reset();
  std::vector<std::string> lines;
  CheckReport report = CheckCollection(
      folder.path(), "music.alb",
      [&](const Problem& p) {
        lines.push_back(ProblemLine("m", p));
        return true;
      },
      true);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "m: old album file music.alb: I/O error 1117.");
  EXPECT_EQ(report.albums, 0);

  failing.Reset();
  EXPECT_FALSE(CheckCollection(folder.path(), "music.alb").first.has_value());
}

TEST(Salvage, TheCommandAccountsForWhatItLeftOut) {
  const OldCollection base = BaseCollection();
  const auto& k = Damages();
  Built built = Build({"two", {{1, &k[0]}, {3, &k[5]}}}, base);
  TempFolder damaged, whole;
  built.damaged.Write(damaged.path());
  base.Write(whole.path());
  const std::string a = damaged.File("music.alb"), b = whole.File("music.alb");

  auto run = testing::RunProgram({ZELVO_CONVERT_EXE, "--salvage", a, b});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err, "");
  const std::string lines =
      a + ": index record 1: AlbumNo: '?4' is not a valid integer value.\n" + a +
      ": index record 4: SongCount: Read beyond end of file (songs 5 to 7; the song file has 7 "
      "records).\n";
  EXPECT_EQ(run.out, lines + a + ": klaar (5 albums, 8 songs; 2 index records left out)\n" + b +
                         ": klaar (5 albums, 8 songs; 0 index records left out)\n");
  EXPECT_EQ(testing::ReadNewFiles(damaged.path()), testing::ReadNewFiles(whole.path()));

  auto check = testing::RunProgram({ZELVO_CONVERT_EXE, "--check", "--salvage", a});
  EXPECT_EQ(check.exit_code, 1);
  EXPECT_EQ(
      check.out,
      lines + a +
          ": 5 index records, 5 albums and 8 songs to write; of 7 index records, 2 left out.\n");
  auto verify = testing::RunProgram({ZELVO_CONVERT_EXE, "--salvage", "--verify", a});
  EXPECT_EQ(verify.exit_code, 0) << verify.out;
  EXPECT_EQ(verify.out, lines + a +
                            ": exact: 5 index records, 5 albums and 8 songs; of 7 index records, 2 "
                            "left out.\n");
  // The plain verification knows nothing of a salvage: its conversion fails.
  EXPECT_EQ(testing::RunProgram({ZELVO_CONVERT_EXE, "--verify", a}).exit_code, 1);
  EXPECT_EQ(testing::RunProgram({ZELVO_CONVERT_EXE, "--salvage", b}).exit_code, 0);
  EXPECT_EQ(testing::RunProgram({ZELVO_CONVERT_EXE, "--salvage=1", b}).exit_code, 2);
}

}  // namespace
}  // namespace zelvo
