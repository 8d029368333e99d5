// The committed sample collection is what its generator makes, and it
// converts cleanly.
#include <gtest/gtest.h>

#include <string>

#include "cli/check.h"
#include "conversion/conversion.h"
#include "testing/collection.h"
#include "testing/process.h"

namespace zelvo {
namespace {

using testing::ReadFileBytes;
using testing::TempFolder;

const std::string kCommitted = ZELVO_EXAMPLES_DIR;

TEST(Examples, TheGeneratorMakesExactlyTheCommittedFiles) {
  TempFolder folder;
  auto result = testing::RunProgram({ZELVO_MAKE_EXAMPLES_EXE, folder.path()});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  for (const char* name : {"sample.ndx", "sample.alb", "sample.sng"}) {
    bool exists = false;
    std::string committed = ReadFileBytes(kCommitted + "/" + name, &exists);
    ASSERT_TRUE(exists) << name << " is not committed: run make_examples examples/";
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

}  // namespace
}  // namespace zelvo
