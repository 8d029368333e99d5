// The zelvo-convert command, run as a user runs it: what holds on every
// platform.
#include <gtest/gtest.h>

#include <string>
#include <vector>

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
  EXPECT_EQ(result.err,
            "zelvo-convert: " + missing + ": File not found.\n  old index file music.ndx\n");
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
  EXPECT_EQ(result.err, "zelvo-convert: " + folder.File("music.alb") +
                            ": Read beyond end of file.\n  old album file music.alb\n");

  // A quoted field is shown whole, NUL bytes and all, each control byte as
  // \xHH so that nothing reaches the terminal raw; the rest is decoded from
  // Windows-1252.
  testing::SetText(old.index[1].AlbumNo, std::string("\0" "\x1b[J", 4));
  old.Write(folder.path());
  result = RunProgram({kExe, folder.File("music.alb")});
  EXPECT_EQ(result.err, "zelvo-convert: " + folder.File("music.alb") +
                            ": '\\x00\\x1B[J' is not a valid integer value.\n"
                            "  old index file music.ndx: zelvo-convert --check names the index "
                            "record and its field\n");
  testing::SetText(old.index[1].AlbumNo, "\xe9\n");
  old.Write(folder.path());
  result = RunProgram({kExe, folder.File("music.alb")});
  EXPECT_EQ(result.err.substr(0, result.err.find('\n') + 1),
            "zelvo-convert: " + folder.File("music.alb") +
                ": '\xc3\xa9\\x0A' is not a valid integer value.\n");
}

TEST(ZelvoConvert, UsageAndItsErrors) {
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    std::string out_has, err_has;
  } cases[] = {
      {{}, 2, "", "Usage: zelvo-convert"},
      {{"--bogus", "x.alb"}, 2, "", "Usage: zelvo-convert"},
      {{"-music.alb"}, 2, "",
       "zelvo-convert: PATH may not start with \"-\": write ./-music.alb or -- -music.alb"},
      {{"--quiet", "-x\x1b.alb"}, 2, "", "write ./-x\\x1B.alb or -- -x\\x1B.alb"},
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

// The sample collection converts into the new files committed beside this
// test, on every platform: the same bytes, checked and verified as exact.
TEST(ZelvoConvert, TheSampleConvertsIntoTheCommittedNewFiles) {
  const std::string source = ZELVO_SOURCE_DIR;
  TempFolder folder;
  for (const char* name : {"sample.ndx", "sample.alb", "sample.sng"}) {
    testing::WriteFileBytes(folder.File(name),
                            testing::ReadFileBytes(source + "/examples/" + name));
  }
  const std::string album = folder.File("sample.alb");
  auto checked = RunProgram({kExe, "--check", album});
  EXPECT_EQ(checked.exit_code, 0) << checked.err;
  EXPECT_EQ(checked.out, album + ": 4 index records, 4 albums and 9 songs to write, no problems.\n");
  auto converted = RunProgram({kExe, album});
  EXPECT_EQ(converted.exit_code, 0) << converted.err;
  EXPECT_EQ(converted.out, album + ": klaar (4 albums, 9 songs)\n");
  EXPECT_EQ(converted.err, "");
  for (const char* name : {"sample.dx", "sample.cd", "sample.sg"}) {
    bool exists = false;
    const std::string committed = testing::ReadFileBytes(source + "/cli/testdata/" + name, &exists);
    ASSERT_TRUE(exists) << name;
    EXPECT_EQ(testing::ReadFileBytes(folder.File(name)), committed)
        << name << " differs from cli/testdata/" << name;
  }
  auto verified = RunProgram({kExe, "--verify", album});
  EXPECT_EQ(verified.exit_code, 0) << verified.err;
  EXPECT_EQ(verified.out, album + ": exact: 4 index records, 4 albums and 9 songs.\n");
}

}  // namespace
}  // namespace zelvo
