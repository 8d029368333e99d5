// The zelvo-convert command, run as a user runs it.
#include <gtest/gtest.h>

#include <string>

#include "conversion/conversion.h"
#include "testing/collection.h"
#include "testing/process.h"

namespace zelvo {
namespace {

using testing::RunProgram;
using testing::TempFolder;

const char* const kExe = ZELVO_CONVERT_EXE;

TEST(ZelvoConvert, ConvertsEachPathAndReportsFailuresAndGoesOn) {
  TempFolder good, bad, reference;
  testing::SmallCollection().Write(good.path());
  testing::SmallCollection().Write(reference.path());
  FileSet files;
  ConversionRun(files, reference.path(), "music.alb", nullptr);

  std::string missing = bad.File("music.alb");
  std::string album = good.File("music.alb");
  auto result = RunProgram({kExe, missing, album});
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.out, album + ": klaar (4 albums, 7 songs)\n");
  EXPECT_EQ(result.err, "zelvo-convert: " + missing + ": File not found.\n");
  EXPECT_EQ(testing::ReadNewFiles(good.path()), testing::ReadNewFiles(reference.path()));
  EXPECT_FALSE(testing::FileExists(bad.File("music.dx")));
}

TEST(ZelvoConvert, PathWithoutFolderIsTheCurrentFolder) {
  TempFolder folder;
  testing::SmallCollection().Write(folder.path(), "cds");
  auto result = RunProgram({kExe, "--quiet", "cds.ndx"}, folder.path());
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.out, "cds.ndx: klaar (4 albums, 7 songs)\n");
  EXPECT_EQ(result.err, "");  // no progress bar when stderr is not a terminal
  EXPECT_TRUE(testing::FileExists(folder.File("cds.sg")));
}

TEST(ZelvoConvert, ConversionErrorsCarryTheirMessage) {
  TempFolder folder;
  testing::OldCollection old = testing::SmallCollection();
  testing::SetText(old.index[1].AlbumNo, "7");
  old.Write(folder.path());
  auto result = RunProgram({kExe, folder.File("music.alb")});
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.err,
            "zelvo-convert: " + folder.File("music.alb") + ": Read beyond end of file.\n");
}

TEST(ZelvoConvert, UsageAndItsErrors) {
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    std::string out_has, err_has;
  } cases[] = {
      {{}, 2, "", "Usage: zelvo-convert"},
      {{"--bogus", "x.alb"}, 2, "", "Usage: zelvo-convert"},
      {{"--help"}, 0, "PATH", ""},
      {{"--version"}, 0, "zelvo-convert 1.2", ""},
  };
  for (const Case& c : cases) {
    std::vector<std::string> argv{kExe};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    auto result = RunProgram(argv);
    std::string what = c.args.empty() ? "(no arguments)" : c.args[0];
    EXPECT_EQ(result.exit_code, c.exit_code) << what;
    EXPECT_NE(result.out.find(c.out_has), std::string::npos) << what << ": " << result.out;
    EXPECT_NE(result.err.find(c.err_has), std::string::npos) << what << ": " << result.err;
  }
}

}  // namespace
}  // namespace zelvo
