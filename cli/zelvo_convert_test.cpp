// The zelvo-convert command, run as a user runs it: what holds on every
// platform.
#include <gtest/gtest.h>

#include <filesystem>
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
            "zelvo-convert: " + missing +
                ": File not found.\n  old index file music.ndx\n  no new record was written\n");
  EXPECT_EQ(testing::ReadNewFiles(good.path()), testing::ReadNewFiles(reference.path()));
  EXPECT_FALSE(testing::FileExists(bad.File("music.dx")));
}

// Folders and files named in any script, beyond the code page of a Windows
// system, and paths past Windows' old limit of 260 characters: converted,
// checked, verified and dumped under the names given, with the base name cut
// after eight characters, never inside one.  A collection under the name
// that a code page's look-alike would make (cafe for café) stays as it was.
TEST(ZelvoConvert, NamesInAnyScriptAndLongPaths) {
  struct Case {
    std::string folder;  // under the test's folder, "/"-separated
    std::string base;    // of the collection's files
    std::string named;   // the PATH's last part
  } cases[] = {
      {"Caf\xC3\xA9", "caf\xC3\xA9", "caf\xC3\xA9.alb"},
      {"\xD0\x9C\xD1\x83\xD0\xB7\xD1\x8B\xD0\xBA\xD0\xB0", "M\xC3\xBCllerin",  // Музыка
       "M\xC3\xBCllerinnen.alb"},                                              // nine characters
      {"\xE9\x9F\xB3\xE6\xA5\xBD",                                             // 音楽
       "\xE3\x83\xA9\xE3\x82\xA4\xE3\x83\x96\xE3\x83\xA9\xE3\x83\xAA",         // ライブラリ
       "\xE3\x83\xA9\xE3\x82\xA4\xE3\x83\x96\xE3\x83\xA9\xE3\x83\xAA.ndx"},
      {std::string(120, 'a') + "/" + std::string(120, 'b') + "/" + std::string(50, 'c'), "long",
       "long.alb"},
  };
  TempFolder reference;
  testing::SmallCollection().Write(reference.path());
  FileSet files;
  ConversionRun(files, reference.path(), "music.alb", nullptr);
  const testing::NewFiles expected = testing::ReadNewFiles(reference.path());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.named);
    TempFolder top;
    const std::string folder = top.File(c.folder);
    ASSERT_TRUE(std::filesystem::create_directories(testing::FsPath(folder)));
    testing::SmallCollection().Write(folder, c.base);
    testing::OldCollection other = testing::SmallCollection();
    other.AddAlbum("Other");
    other.Write(folder, "cafe");
    const testing::OldFiles others = testing::ReadOldFiles(folder, "cafe");
    const std::string path = folder + "/" + c.named;

    auto checked = RunProgram({kExe, "--check", path});
    EXPECT_EQ(checked.exit_code, 0) << checked.out << checked.err;
    EXPECT_EQ(checked.out.rfind(path + ": ", 0), 0u) << checked.out;
    auto converted = RunProgram({kExe, path});
    EXPECT_EQ(converted.exit_code, 0) << converted.err;
    EXPECT_EQ(converted.out, path + ": klaar (4 albums, 7 songs)\n");
    EXPECT_EQ(converted.err, "");
    EXPECT_TRUE(testing::ReadNewFiles(folder, c.base) == expected);
    auto verified = RunProgram({kExe, "--verify", path});
    EXPECT_EQ(verified.exit_code, 0) << verified.out << verified.err;
    const std::string new_album = folder + "/" + c.base + ".cd";
    auto dumped = RunProgram({ZELVO_DUMP_EXE, "--format=csv", new_album});
    EXPECT_EQ(dumped.exit_code, 0) << dumped.err;
    EXPECT_NE(dumped.out.find("\n" + new_album + ",3,Blue Harbour Nights,"), std::string::npos)
        << dumped.out;

    // What the name is, the dump asks before it opens anything.
    const std::string not_a_file = folder + "/" + c.base + "\xC3\xA9.dx";
    ASSERT_TRUE(std::filesystem::create_directory(testing::FsPath(not_a_file)));
    auto refused = RunProgram({ZELVO_DUMP_EXE, not_a_file});
    EXPECT_EQ(refused.exit_code, 1);
    EXPECT_EQ(refused.err, "zelvo-dump: " + not_a_file + ": is a folder, not a file\n");

    EXPECT_TRUE(testing::ReadOldFiles(folder, "cafe") == others);
    EXPECT_FALSE(testing::FileExists(folder + "/cafe.dx"));
  }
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

// A failed conversion says all it knows after its message: the file, the
// index record and its field with what they point at, what the new files
// hold, and, for a record's own damage, that a salvage converts the rest.
TEST(ZelvoConvert, AFailedConversionSaysWhereAndWhatIsLeft) {
  const std::string salvage =
      "  zelvo-convert --salvage converts the rest, leaving this index "
      "record out\n";
  struct Case {
    const char* name;
    void (*spoil)(testing::OldCollection& old);
    std::string lines;  // after "zelvo-convert: PATH: "
  } cases[] = {
      {"an album past the album file",
       [](testing::OldCollection& old) { testing::SetText(old.index[1].AlbumNo, "7"); },
       "Read beyond end of file.\n  old album file music.alb\n  index record 1, AlbumNo: album 7\n"
       "  the new files hold what was converted before it, 1 album and 3 songs; converting again "
       "replaces them\n" +
           salvage},
      // A quoted field is shown whole, NUL bytes and all, each control byte
      // as \xHH so that nothing reaches the terminal raw.
      {"a number field of control bytes",
       [](testing::OldCollection& old) {
         testing::SetText(old.index[1].AlbumNo, std::string("\0\x1b[J", 4));
       },
       "'\\x00\\x1B[J' is not a valid integer value.\n"
       "  old index file music.ndx: index record 1, AlbumNo\n"
       "  the new files hold what was converted before it, 1 album and 3 songs; converting again "
       "replaces them\n" +
           salvage},
      // Songs read before the one past the end are written: still the
      // record's own damage, which a salvage finds before it writes any.
      {"songs running past the song file",
       [](testing::OldCollection& old) { testing::SetText(old.index[2].SongCount, "9"); },
       "Read beyond end of file.\n  old song file music.sng\n"
       "  index record 2, SongCount: songs 2 to 10\n"
       "  the new files hold what was converted before it, 2 albums and 7 songs; converting again "
       "replaces them\n" +
           salvage},
      {"a negative first song",
       [](testing::OldCollection& old) { testing::SetText(old.index[3].FirstSongNo, "-2"); },
       "I/O error 131.\n  old song file music.sng\n"
       "  index record 3, FirstSongNo: songs -2 to -2; song -2 is a negative record number\n"
       "  the new files hold what was converted before it, 3 albums and 6 songs; converting again "
       "replaces them\n" +
           salvage},
      {"the first record's song count",
       [](testing::OldCollection& old) { testing::SetText(old.index[0].SongCount, "x"); },
       "'x' is not a valid integer value.\n  old index file music.ndx: index record 0, SongCount\n"
       "  the new files hold no record yet; converting again replaces them\n" +
           salvage},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    testing::OldCollection old = testing::SmallCollection();
    c.spoil(old);
    old.Write(folder.path());
    auto result = RunProgram({kExe, folder.File("music.alb")});
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.err, "zelvo-convert: " + folder.File("music.alb") + ": " + c.lines);
    EXPECT_EQ(result.out, "");
  }

  // The rest of a field's bytes is decoded from Windows-1252.
  TempFolder folder;
  testing::OldCollection old = testing::SmallCollection();
  testing::SetText(old.index[1].AlbumNo, "\xe9\n");
  old.Write(folder.path());
  auto result = RunProgram({kExe, folder.File("music.alb")});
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
      {{"-music.alb"},
       2,
       "",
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
  EXPECT_EQ(checked.out,
            album + ": 4 index records, 4 albums and 9 songs to write, no problems.\n");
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
