// zelvo-dump, run as a user runs it, and its table layout.
#include "cli/dump.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "testing/collection.h"
#include "testing/process.h"

namespace zelvo {
namespace {

using testing::RunProgram;
using testing::SetText;
using testing::TempFolder;

const char* const kDump = ZELVO_DUMP_EXE;

// Two albums: a Windows-1252 "é" and a comma and quote in texts, an overlong
// length byte, and a partial third record.
std::string WriteAlbums(const TempFolder& folder, const std::string& name = "music.alb") {
  testing::OldCollection old;
  SetText(old.AddAlbum("Caf\xE9 Noir", 7).AlbumText3, "Smith, \"Jr\"");
  old.AddAlbum("Second").AlbumText7.length = 200;
  old.Write(folder.path());
  std::string bytes = testing::ReadFileBytes(folder.File("music.alb")) + std::string(10, 'x');
  testing::WriteFileBytes(folder.File(name), bytes);
  return folder.File(name);
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(Dump, TableShowsFieldsByNameDecodedAndFlagged) {
  TempFolder folder;
  std::string albums = WriteAlbums(folder);
  auto result = RunProgram({kDump, albums});
  EXPECT_EQ(result.exit_code, 0);
  std::vector<std::string> lines = SplitLines(result.out);
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[0], albums + ": old album file, AlbumRecord10 records of 207 bytes");
  EXPECT_EQ(lines[1].rfind("record  AlbumText1  AlbumText2", 0), 0u) << lines[1];
  EXPECT_NE(lines[2].find("Café Noir"), std::string::npos) << lines[2];
  EXPECT_NE(lines[3].find("AlbumText7: length byte 200 exceeds 6"), std::string::npos);
  EXPECT_EQ(result.err, "zelvo-dump: " + albums +
                            ": ends in a partial record of 10 bytes (record 2 would need 207), "
                            "not shown\n");
}

TEST(Dump, CsvAndJsonCarryTheSameRecords) {
  TempFolder folder;
  std::string albums = WriteAlbums(folder, "MUSIC.ALB");  // the extension in any case
  auto csv = RunProgram({kDump, "--format=csv", "--records=0-0", albums});
  EXPECT_EQ(csv.exit_code, 0);
  std::vector<std::string> rows = SplitLines(csv.out);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].rfind("file,record,AlbumText1,AlbumText2,AlbumText3,", 0), 0u);
  EXPECT_NE(rows[1].find(",0,Café Noir,Artist of Café Noir,\"Smith, \"\"Jr\"\"\",Genre,"),
            std::string::npos)
      << rows[1];
  EXPECT_EQ(rows[1].back(), '\r');  // CRLF line ends

  auto json = RunProgram({kDump, "--format=json", "--records=1-", albums});
  EXPECT_EQ(json.exit_code, 0);
  std::vector<std::string> objects = SplitLines(json.out);
  ASSERT_EQ(objects.size(), 1u);
  nlohmann::json record = nlohmann::json::parse(objects[0]);
  EXPECT_EQ(record["record"], 1);
  EXPECT_EQ(record["AlbumText1"], "Second");
  EXPECT_EQ(record["AlbumByte1"], 0);
  EXPECT_EQ(record["AlbumText7"], std::string("A12\0\0\0", 6));  // the field's own six
  EXPECT_EQ(record["flags"][0], "AlbumText7: length byte 200 exceeds 6");
  EXPECT_EQ(objects[0].find("{\"file\":"), 0u);  // fields in file order
}

TEST(Dump, AnotherEncodingDecodesTheSameBytesOtherwise) {
  TempFolder folder;
  std::string albums = WriteAlbums(folder);
  auto greek = RunProgram({kDump, "--format=json", "--records=0", "--encoding=ISO-8859-7", albums});
  EXPECT_EQ(nlohmann::json::parse(SplitLines(greek.out).at(0))["AlbumText1"], "Cafι Noir");
}

TEST(Dump, ErrorsAreClearAndExitNonZero) {
  TempFolder folder;
  std::string albums = WriteAlbums(folder);
  testing::WriteFileBytes(folder.File("notes.txt"), "hello");
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    std::string err_has;
  } cases[] = {
      {{folder.File("gone.sng")}, 1, "gone.sng: no such file"},
      {{folder.File("notes.txt")}, 1, "notes.txt: unknown kind of file"},
      {{folder.File("notes.txt"), albums}, 1, "unknown kind of file"},  // goes on with the next
      {{"--encoding=NO-SUCH-SET", albums}, 2, "unknown encoding NO-SUCH-SET"},
      {{"--records=5-2", albums}, 2, "not a range"},
      {{"--format=xml", albums}, 2, "Usage: zelvo-dump"},
      {{}, 2, "Usage: zelvo-dump"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> argv{kDump};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    auto result = RunProgram(argv);
    std::string what = c.args.empty() ? "(none)" : c.args[0];
    EXPECT_EQ(result.exit_code, c.exit_code) << what;
    EXPECT_NE(result.err.find(c.err_has), std::string::npos) << what << ": " << result.err;
  }
  EXPECT_NE(RunProgram({kDump, folder.File("notes.txt"), albums}).out.find("Café"),
            std::string::npos);
}

TEST(Dump, ATableTooWideForTheTerminalGoesOneFieldALine) {
  TextDecoder decoder("WINDOWS-1252");
  IndexRecord record{};
  SetText(record.IndexText1, "Harbour");
  SetText(record.AlbumNo, "3");
  DumpedRecord dumped =
      DumpRecord(NewIndexLayout(), reinterpret_cast<const std::uint8_t*>(&record), 5, decoder);
  std::ostringstream wide, narrow;
  WriteTable(NewIndexLayout(), {dumped}, 0, wide);
  WriteTable(NewIndexLayout(), {dumped}, 40, narrow);
  EXPECT_EQ(SplitLines(wide.str()).size(), 2u);
  EXPECT_EQ(narrow.str(),
            "record 5\n"
            "  IndexText1   Harbour\n"
            "  IndexText2   \n"
            "  IndexText3   \n"
            "  AlbumNo      3\n"
            "  FirstSongNo  \n"
            "  SongCount    \n"
            "  Mark         0\n");
}

TEST(Dump, RecordRanges) {
  struct Case {
    const char* text;
    bool ok;
    std::int64_t from, to;
  } cases[] = {
      {"3-7", true, 3, 7},  {"4", true, 4, 4},  {"2-", true, 2, INT64_MAX}, {"-9", true, 0, 9},
      {"7-3", false, 0, 0}, {"x", false, 0, 0}, {"-", false, 0, 0},         {"1-2-3", false, 0, 0},
  };
  for (const Case& c : cases) {
    std::int64_t from = -1, to = -1;
    EXPECT_EQ(ParseRecordRange(c.text, &from, &to), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(std::make_pair(from, to), std::make_pair(c.from, c.to)) << c.text;
    }
  }
}

}  // namespace
}  // namespace zelvo
