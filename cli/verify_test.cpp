// zelvo-convert --verify: the new files against the conversion of the old.
#include "cli/verify.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "conversion/conversion.h"
#include "testing/collection.h"
#include "testing/process.h"

namespace zelvo {
namespace {

using testing::TempFolder;

std::vector<std::string> Lines(const VerifyReport& report) {
  std::vector<std::string> lines;
  for (const Problem& p : report.differences) lines.push_back(ProblemLine("m", p));
  return lines;
}

// Converts SmallCollection in a folder, then spoils the new files.
struct Converted {
  TempFolder folder;
  Converted() {
    testing::SmallCollection().Write(folder.path());
    FileSet files;
    ConversionRun(files, folder.path(), "music.alb", nullptr);
  }
  std::string Read(const char* name) { return testing::ReadFileBytes(folder.File(name)); }
  void Write(const char* name, const std::string& bytes) {
    testing::WriteFileBytes(folder.File(name), bytes);
  }
};

TEST(Verify, AnExactConversionHasNoDifference) {
  Converted c;
  VerifyReport report = VerifyCollection(c.folder.path(), "music.alb");
  EXPECT_EQ(Lines(report), std::vector<std::string>{});
  EXPECT_EQ(VerifySummary("m", report), "m: exact: 4 index records, 4 albums and 7 songs.");
}

TEST(Verify, FindsEachKindOfDifferenceByField) {
  struct Case {
    const char* name;
    std::function<void(Converted&)> spoil;
    std::vector<std::string> first_lines;
  } cases[] = {
      {"a dropped song",
       [](Converted& c) {
         std::string songs = c.Read("music.sg");
         c.Write("music.sg", songs.substr(0, 6 * sizeof(SongRecord12)));
       },
       {"m: new song file music.sg: has 6 records where the conversion writes 7 (records 6 on are "
        "missing)."}},
      {"a changed text",
       [](Converted& c) {
         std::string albums = c.Read("music.cd");
         albums[sizeof(AlbumRecord12) + 1] = 'K';  // "Copper Skyline"
         c.Write("music.cd", albums);
       },
       {"m: new album record 1: AlbumText1: holds 'Kopper Skyline' where the conversion writes "
        "'Copper Skyline'."}},
      {"a truncated file",
       [](Converted& c) {
         std::string index = c.Read("music.dx");
         c.Write("music.dx", index.substr(0, index.size() - 30));
       },
       {"m: new index file music.dx: ends in a partial record of 80 bytes (a record has 110).",
        "m: new index file music.dx: has 3 records where the conversion writes 4 (records 3 on "
        "are missing)."}},
      {"a song run that points elsewhere",
       [](Converted& c) {
         std::string index = c.Read("music.dx");
         index[offsetof(IndexRecord, FirstSongNo) + 1] = '1';
         c.Write("music.dx", index);
       },
       {"m: new index record 0: FirstSongNo: holds '1' where the conversion writes '0'."}},
      {"stale bytes past a length",
       [](Converted& c) {
         std::string songs = c.Read("music.sg");
         songs[sizeof(SongRecord12) + 40] = 'z';
         c.Write("music.sg", songs);
       },
       {"m: new song record 1: SongText1: the bytes past its length differ from the "
        "conversion's."}},
      {"a missing new file",
       [](Converted& c) { std::filesystem::remove(c.folder.File("music.cd")); },
       {"m: new album file music.cd: missing (the conversion writes 4 records)."}},
  };
  for (Case& c : cases) {
    Converted converted;
    c.spoil(converted);
    std::vector<std::string> lines = Lines(VerifyCollection(converted.folder.path(), "music.alb"));
    ASSERT_GE(lines.size(), c.first_lines.size()) << c.name;
    lines.resize(c.first_lines.size());
    EXPECT_EQ(lines, c.first_lines) << c.name;
  }
}

TEST(Verify, TheCommandExitsOneUnlessExact) {
  Converted c;
  std::string path = c.folder.File("music.alb");
  auto exact = testing::RunProgram({ZELVO_CONVERT_EXE, "--verify", path});
  EXPECT_EQ(exact.exit_code, 0);
  EXPECT_EQ(exact.out, path + ": exact: 4 index records, 4 albums and 7 songs.\n");
  std::string songs = c.Read("music.sg");
  c.Write("music.sg", songs + songs.substr(0, sizeof(SongRecord12)));
  auto extra = testing::RunProgram({ZELVO_CONVERT_EXE, "--verify", path});
  EXPECT_EQ(extra.exit_code, 1);
  EXPECT_EQ(extra.out, path +
                           ": new song file music.sg: has 8 records where the conversion writes 7 "
                           "(records 7 on are extra).\n" +
                           path + ": 1 difference from the conversion of the old files.\n");
  EXPECT_EQ(testing::ReadFileBytes(c.folder.File("music.sg")).size(), 8 * sizeof(SongRecord12));
}

}  // namespace
}  // namespace zelvo
