// The committed sample collection is what its generator makes, and it
// converts cleanly.
#include <gtest/gtest.h>

#include <string>

#include "cli/run_paths.h"
#include "conversion/check.h"
#include "conversion/conversion.h"
#include "testing/collection.h"
#include "testing/process.h"

namespace zelvo {
namespace {

using testing::ReadFileBytes;
using testing::TempFolder;

// Holds the committed sample files to their generator and to the conversion. One test runs the
// generator into a fresh folder and compares bytes; the other two copy the committed files into a
// folder of their own, because a conversion writes its new files beside the old ones, and check
// what comes out. All three read the committed files from the folder named here, which the build
// sets.
const std::string kCommitted = ZELVO_EXAMPLES_DIR;

TEST(Examples, TheGeneratorMakesExactlyTheCommittedFiles) {
  TempFolder folder;
  auto result = testing::RunProgram({ZELVO_MAKE_EXAMPLES_EXE, folder.path()});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  for (const char* name :
       {"sample.ndx", "sample.alb", "sample.sng", "damaged.ndx", "damaged.alb", "damaged.sng"}) {
    bool exists = false;
    std::string committed = ReadFileBytes(kCommitted + "/" + name, &exists);
    ASSERT_TRUE(exists) << name << " is not committed: run make_examples examples/";
    // EXPECT, not ASSERT: a difference in one file lets the loop go on, so one run names every
    // file that differs.
    EXPECT_EQ(ReadFileBytes(folder.File(name)), committed)
        << name << " differs from what make_examples writes";
  }
}

TEST(Examples, TheSampleConvertsCleanly) {
  TempFolder folder;
  for (const char* name : {"sample.ndx", "sample.alb", "sample.sng"}) {
    testing::WriteFileBytes(folder.File(name), ReadFileBytes(kCommitted + "/" + name));
  }
  CheckReport report = CheckCollection(folder.path(), "sample.alb");
  EXPECT_EQ(report.problem_count, 0);
  // The generator's four albums have 3, 2, 4 and 0 songs, which makes 9; a change of kAlbums has
  // to be followed here and in the sizes below.
  EXPECT_EQ(report.albums, 4);
  EXPECT_EQ(report.songs, 9);
  FileSet files;
  ConversionRun(files, folder.path(), "sample.alb", nullptr);
  testing::NewFiles written = testing::ReadNewFiles(folder.path(), "sample");
  EXPECT_EQ(written.albums.size(), 4 * sizeof(AlbumRecord12));
  EXPECT_EQ(written.songs.size(), 9 * sizeof(SongRecord12));
  // The artist of the second album fills its 50 characters.
  EXPECT_EQ(testing::RecordAt<AlbumRecord10>(ReadFileBytes(folder.File("sample.alb")), 1)
                .AlbumText2.length,
            50);
}

// The damaged sample is the sample with a damaged record after each of its
// records: its salvage leaves those out and writes the sample's conversion.
TEST(Examples, TheDamagedSampleSalvagesToTheSamplesConversion) {
  TempFolder folder;
  for (const char* stem : {"sample", "damaged"}) {
    for (const char* ext : {".ndx", ".alb", ".sng"}) {
      std::string name = std::string(stem) + ext;
      testing::WriteFileBytes(folder.File(name), ReadFileBytes(kCommitted + "/" + name));
    }
  }
  FileSet files;
  // The undamaged sample is converted in the same folder first; its new files, under another stem,
  // are what the salvage is compared with at the end.
  ConversionRun(files, folder.path(), "sample.alb", nullptr);
  const std::string path = folder.File("damaged.alb");
  StringOutput out, err;
  // The status is 1 even though the text below ends in klaar. Good records sit at index 0, 2, 4
  // and 6, damaged ones at 1, 3, 5 and 7.
  EXPECT_EQ(RunPaths(PathMode::kConvert, {path}, false, out, err, true), 1);
  EXPECT_EQ(err.str(), "");
  EXPECT_EQ(out.str(),
            path + ": index record 1: AlbumNo: '?4' is not a valid integer value.\n" + path +
                ": index record 3: AlbumNo: Read beyond end of file (album 7, the album file has 4 "
                "records).\n" +
                path +
                ": index record 5: SongCount: Read beyond end of file (songs 8 to 10; the song "
                "file has 9 records).\n" +
                path +
                ": index record 7: FirstSongNo: I/O error 131 (songs -3 to -2; song -3 is a "
                "negative record number).\n" +
                path + ": klaar (4 albums, 9 songs; 4 index records left out)\n");
  EXPECT_TRUE(testing::ReadNewFiles(folder.path(), "damaged") ==
              testing::ReadNewFiles(folder.path(), "sample"));
}

}  // namespace
}  // namespace zelvo
