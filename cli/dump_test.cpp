// zelvo-dump, run as a user runs it, and its table layout: what holds on
// every platform.
#include "cli/dump.h"

#include <gtest/gtest.h>

#include <filesystem>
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

// The path of the built program, set at compile time. Tests that go through RunProgram start it as
// a separate process and judge its exit code, standard output and standard error. The decoder,
// range and table layout tests call the library code in this process instead, so they need no
// program.
const char* const kDump = ZELVO_DUMP_EXE;

// getline drops the '\n' but keeps a '\r' before it, which the CSV test relies on to see CRLF line
// ends. A final newline adds no empty last line, and empty text gives no lines at all, so callers
// check the size or use at(0) before they index.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Two albums: a Windows-1252 "é" and a comma and quote in texts, an overlong
// length byte, and a partial third record.
std::string WriteAlbums(const TempFolder& folder, const std::string& name = "music.alb") {
  // The collection is first written whole as music.alb, then its bytes plus ten more are written
  // under name. With another name the folder therefore normally holds both files, and only the
  // named one ends in a partial record.
  testing::OldCollection old;
  SetText(old.AddAlbum("Caf\xE9 Noir", 7).AlbumText3, "Smith, \"Jr\"");
  // Only the length byte changes; the field's own bytes stay as AddAlbum set them. 200 is more
  // than the six bytes the field has, so the record must be flagged and its text cut to the field.
  old.AddAlbum("Second").AlbumText7.length = 200;
  old.Write(folder.path());
  std::string bytes = testing::ReadFileBytes(folder.File("music.alb")) + std::string(10, 'x');
  testing::WriteFileBytes(folder.File(name), bytes);
  return folder.File(name);
}

TEST(Dump, TableShowsFieldsByNameDecodedAndFlagged) {
  TempFolder folder;
  std::string albums = WriteAlbums(folder);
  auto result = RunProgram({kDump, albums});
  EXPECT_EQ(result.exit_code, 0);
  std::vector<std::string> lines = SplitLines(result.out);
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[0], albums + ": old album file, AlbumRecord10 records of 207 bytes");
  // rfind with position 0 can match at the start only, so a result of 0 means that the line begins
  // with this text.
  EXPECT_EQ(lines[1].rfind("record  AlbumText1  AlbumText2", 0), 0u) << lines[1];
  EXPECT_NE(lines[2].find("Café Noir"), std::string::npos) << lines[2];
  EXPECT_NE(lines[3].find("AlbumText7: length byte 200 exceeds 6"), std::string::npos);
  // Two whole records of 207 bytes and 10 more make 424 bytes, so the partial record is number 2,
  // counting from 0. It is reported on standard error, yet the exit code above stays 0: the whole
  // records were shown.
  EXPECT_EQ(result.err, "zelvo-dump: " + albums +
                            ": ends in a partial record of 10 bytes (record 2 would need 207), "
                            "not shown\n");
}

TEST(Dump, CsvAndJsonCarryTheSameRecords) {
  TempFolder folder;
  std::string albums = WriteAlbums(folder, "MUSIC.ALB");  // the extension in any case
  // The range 0-0 takes in record 0 alone, so the output is the header and one row.
  auto csv = RunProgram({kDump, "--format=csv", "--records=0-0", albums});
  EXPECT_EQ(csv.exit_code, 0);
  std::vector<std::string> rows = SplitLines(csv.out);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].rfind("file,record,AlbumText1,AlbumText2,AlbumText3,", 0), 0u);
  // The third text holds a comma and quotes, so it is quoted and its inner quotes are doubled:
  // Smith, "Jr" becomes "Smith, ""Jr""". The other texts need no quoting and stand bare.
  EXPECT_NE(rows[1].find(",0,Café Noir,Artist of Café Noir,\"Smith, \"\"Jr\"\"\",Genre,"),
            std::string::npos)
      << rows[1];
  EXPECT_EQ(rows[1].back(), '\r');  // CRLF line ends

  auto json = RunProgram({kDump, "--format=json", "--records=1-", albums});
  EXPECT_EQ(json.exit_code, 0);
  // JSON output has one object a line and no header line, so records from 1 on give exactly one
  // line here.
  std::vector<std::string> objects = SplitLines(json.out);
  ASSERT_EQ(objects.size(), 1u);
  nlohmann::json record = nlohmann::json::parse(objects[0]);
  EXPECT_EQ(record["record"], 1);
  EXPECT_EQ(record["AlbumText1"], "Second");
  EXPECT_EQ(record["AlbumByte1"], 0);
  // The explicit length 6 keeps the three zero bytes; without it the string would end after "A12".
  // The overlong length byte yields all six bytes of the field, and nothing of what follows it in
  // the record.
  EXPECT_EQ(record["AlbumText7"], std::string("A12\0\0\0", 6));  // the field's own six
  EXPECT_EQ(record["flags"][0], "AlbumText7: length byte 200 exceeds 6");
  // The parsed object keeps its keys sorted by name, so the order of the fields can be checked
  // only in the raw text.
  EXPECT_EQ(objects[0].find("{\"file\":"), 0u);  // fields in file order
}

TEST(Dump, AnotherEncodingDecodesTheSameBytesOtherwise) {
  TempFolder folder;
  std::string albums = WriteAlbums(folder);
  // Byte E9 is é in Windows-1252 but ι in ISO-8859-7, so the same file must give another text.
  auto greek = RunProgram({kDump, "--format=json", "--records=0", "--encoding=ISO-8859-7", albums});
  EXPECT_EQ(nlohmann::json::parse(SplitLines(greek.out).at(0))["AlbumText1"], "Cafι Noir");
}

// Exit code 1 means that a file could not be shown; 2 means that the command line was wrong,
// whether by an option's value or by a missing file argument.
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
    // The last case has no arguments, so args[0] may not be touched there.
    std::string what = c.args.empty() ? "(none)" : c.args[0];
    EXPECT_EQ(result.exit_code, c.exit_code) << what;
    EXPECT_NE(result.err.find(c.err_has), std::string::npos) << what << ": " << result.err;
  }
  // The unknown file comes first, so finding the album text proves that the run went on to the
  // next file after the error.
  EXPECT_NE(RunProgram({kDump, folder.File("notes.txt"), albums}).out.find("Café"),
            std::string::npos);
}

TEST(Dump, AFolderIsNoFile) {
  TempFolder folder;
  std::filesystem::create_directory(folder.File("folder.dx"));
  auto run = RunProgram({kDump, folder.File("folder.dx")});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err, "zelvo-dump: " + folder.File("folder.dx") + ": is a folder, not a file\n");
  EXPECT_EQ(run.out, "");
}

TEST(Dump, AFileThatStartsWithADashNeedsDotSlashOrDoubleDash) {
  TempFolder folder;
  WriteAlbums(folder, "-x.alb");
  // The folder is passed as the working directory, so that the bare name -x.alb refers to the file
  // just written.
  auto refused = RunProgram({kDump, "-x.alb"}, folder.path());
  EXPECT_EQ(refused.exit_code, 2);
  EXPECT_EQ(SplitLines(refused.err).at(0),
            "zelvo-dump: FILE may not start with \"-\": write ./-x.alb or -- -x.alb");
  EXPECT_EQ(refused.out, "");
  // In the last case -1 is the value of --records, not a file name: it means records 0 to 1, which
  // include the Café Noir album the loop looks for.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"./-x.alb"}, {"--", "-x.alb"}, {"--records", "-1", "--", "-x.alb"}}) {
    std::vector<std::string> argv{kDump};
    argv.insert(argv.end(), args.begin(), args.end());
    auto shown = RunProgram(argv, folder.path());
    EXPECT_EQ(shown.exit_code, 0) << args[0] << shown.err;
    EXPECT_NE(shown.out.find("Café Noir"), std::string::npos) << args[0];
  }
}

// ESC and CSI, as C0 and as C1 characters, would act on the terminal.
TEST(Dump, ControlCharactersAreEscapedInEveryFormat) {
  TempFolder folder;
  testing::OldCollection old;
  // The text is split into pieces because a hex escape takes in every hex digit after it: "\x85B"
  // would be read as one number, and so would "\x9B2".
  old.AddAlbum(
      "A\x85"
      "B\x9B"
      "2J\x1B[2J\n");
  old.Write(folder.path());
  const std::string albums = folder.File("music.alb");
  struct Case {
    std::string format, encoding, has;
  } cases[] = {
      {"table", "ISO-8859-1", "A\\x85B\\x9B2J\\x1B[2J\\x0A"},
      {"csv", "ISO-8859-1", ",A\\x85B\\x9B2J\\x1B[2J\\x0A,"},
      {"json", "ISO-8859-1", "\"A\\u0085B\\u009b2J\\u001b[2J\\n\""},
      {"table", "WINDOWS-1252", "A…B›2J\\x1B[2J\\x0A"},
  };
  for (const Case& c : cases) {
    auto run = RunProgram({kDump, "--format=" + c.format, "--encoding=" + c.encoding, albums});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_NE(run.out.find(c.has), std::string::npos) << c.format << ": " << run.out;
    for (char byte : run.out) {
      // Where char is signed, the bytes of é or … would be negative and fail the comparison with
      // 0x20, hence the conversion.
      auto u = static_cast<unsigned char>(byte);
      EXPECT_TRUE((u >= 0x20 && u != 0x7F) || u == '\n' || u == '\r')
          << c.format << ": byte " << unsigned{u};
    }
    // The byte check above lets through everything from 0x80 up, so the C1 controls, which take
    // two bytes in UTF-8, are looked for here: C2 85 is U+0085 and C2 9B is U+009B.
    EXPECT_EQ(run.out.find("\xC2\x85"), std::string::npos) << c.format;
    EXPECT_EQ(run.out.find("\xC2\x9B"), std::string::npos) << c.format;
  }
}

// Bytes as \xHH, for a failure's message.
std::string EscapeForTrace(const std::string& bytes) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string text;
  for (char c : bytes) {
    auto u = static_cast<unsigned char>(c);
    // The high four bits pick the first digit and the low four the second: E9 gives E and 9. The
    // index must come from the unsigned value, since a negative char would index before the array.
    text += std::string("\\x") + kHex[u >> 4] + kHex[u & 15];
  }
  return text;
}

// The same bytes give the same UTF-8 on every platform, whatever decodes
// them there (iconv, Windows' code pages): defined characters as the set
// has them, U+FFFD for each byte that starts no character; Windows-1252 by
// the rule every program shows record bytes with.
TEST(TextDecoder, DecodesTheSameOnEveryPlatform) {
  const std::string kBad = "\uFFFD";
  struct Case {
    const char* encoding;
    std::string bytes, text;
  } cases[] = {
      {"WINDOWS-1252", "Caf\xE9 \x80\x85\x8A\x9F\xFF", "Café €…ŠŸÿ"},
      // The five bytes that Windows-1252 leaves undefined: the controls of
      // the same number, under each of its names.
      {"WINDOWS-1252", "\x81\x8D\x8F\x90\x9D", "\u0081\u008D\u008F\u0090\u009D"},
      {"cp1252", "A\x81", "A\u0081"},
      {"Windows_1252", "\x9D", "\u009D"},
      {"windows-1252", std::string("a\0\x1B\x7F", 4), std::string("a\0\x1B\x7F", 4)},
      {"WINDOWS-1251", "\xC0\xFF\x88\x98", "Ая€" + kBad},
      {"ISO-8859-1", "\x85\xE9", "\u0085é"},  // C1 controls are characters of Latin-1
      {"ISO-8859-7", "Caf\xE9\xAE", "Cafι" + kBad},
      {"ISO-8859-15", "\xA4", "€"},
      {"CP437", "\x82\xB0\xE1", "é░ß"},
      {"KOI8-R", "\xE1\xC2", "Аб"},
      {"UTF-8", "Caf\xC3\xA9 \xF0\x9F\x8E\xB5", "Café 🎵"},
      {"UTF-8", "\xC3", kBad},                        // cut short by the field's end
      {"UTF-8", "\xE2\x82x", kBad + kBad + "x"},      // cut short, then on
      {"UTF-8", "\xC0\xAF", kBad + kBad},             // an overlong form
      {"UTF-8", "\xED\xA0\x80", kBad + kBad + kBad},  // a surrogate
      {"UTF-8", "", ""},
      {"ascii", "Caf\xE9\x80\xFF!", "Caf" + kBad + kBad + kBad + "!"},  // 7 bits: no more
      {"US-ASCII", "A\x7F", "A\x7F"},
  };
  for (const Case& c : cases) {
    TextDecoder decoder(c.encoding);
    EXPECT_EQ(decoder.Decode(c.bytes), c.text) << c.encoding << ": " << EscapeForTrace(c.bytes);
  }
  // An unknown encoding is refused when the decoder is constructed, before any bytes are decoded.
  EXPECT_THROW(TextDecoder("NO-SUCH-SET"), std::invalid_argument);
}

TEST(Dump, ATableTooWideForTheTerminalGoesOneFieldALine) {
  TextDecoder decoder("WINDOWS-1252");
  IndexRecord record{};
  SetText(record.IndexText1, "Harbour");
  SetText(record.AlbumNo, "3");
  // DumpRecord reads raw bytes by the layout it is given, so the layout's role must match the
  // record's struct.
  DumpedRecord dumped = DumpRecord(LayoutOf(FileRole::kNewIndex),
                                   reinterpret_cast<const std::uint8_t*>(&record), 5, decoder);
  StringOutput wide, narrow;
  // Width 0 sets no limit and gives a header and one row. The column names alone need more than 40
  // columns, so the second run falls back to one field a line, with values lined up after the
  // longest name, FirstSongNo.
  for (auto [width, out] : {std::pair<std::size_t, Output*>{0, &wide}, {40, &narrow}}) {
    TableWriter table(LayoutOf(FileRole::kNewIndex), width, *out);
    table.Add(dumped);
    table.Finish();
  }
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

// The header comes again only before a block that widens a column, and every
// row lines up with the header above it.
TEST(TableWriter, WritesBlocksAlignedUnderTheirHeader) {
  TextDecoder decoder("WINDOWS-1252");
  StringOutput out;
  TableWriter table(LayoutOf(FileRole::kNewIndex), 0, out);
  const std::size_t kBlock = TableWriter::kBlockRecords;
  // With 1024 records a block, this makes 3082 records: three full blocks, which Add writes, and
  // ten records left for Finish.
  for (std::size_t n = 0; n < 3 * kBlock + 10; ++n) {
    IndexRecord record{};
    // Record 1031 lies in the second block and widens IndexText1 from the 10 columns of its name
    // to 30, so that block needs a new header.
    SetText(record.IndexText1, n == kBlock + 7 ? std::string(30, 'W') : "Harbour");
    // The number is never empty, so each row has a non-blank character where the AlbumNo column
    // starts; the alignment check below depends on that.
    SetText(record.AlbumNo, std::to_string(n % 100));
    if (n == 2 * kBlock + 3) record.IndexText2.length = 99;        // flagged
    if (n == 3 * kBlock + 1) SetText(record.IndexText3, "short");  // no wider than the header
    table.Add(DumpRecord(LayoutOf(FileRole::kNewIndex),
                         reinterpret_cast<const std::uint8_t*>(&record),
                         static_cast<std::int64_t>(n), decoder));
  }
  table.Finish();
  std::vector<std::string> lines = SplitLines(out.str());
  // One line for each of the 3082 records and three headers make 3085. The fourth block widens
  // nothing and brings no first flag, so it adds no header.
  ASSERT_EQ(lines.size(), 3 * kBlock + 10 + 3);
  // Each position counts the records and headers before it: the second header follows 1 + 1024
  // lines and stands at 1025, the third follows 2 + 2048 and stands at 2050.
  const std::size_t headers[] = {0, kBlock + 1, 2 * kBlock + 2};  // the third brings flags
  std::size_t header = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (header < 3 && i == headers[header]) {
      EXPECT_EQ(lines[i].rfind("record  IndexText1", 0), 0u) << i << ": " << lines[i];
      ++header;
      continue;
    }
    EXPECT_EQ(lines[i].find("record"), std::string::npos) << i << ": " << lines[i];
    // The AlbumNo column starts where its header does.
    const std::size_t column = lines[headers[header - 1]].find("AlbumNo");
    ASSERT_GT(lines[i].size(), column) << i;
    EXPECT_NE(lines[i][column], ' ') << i << ": " << lines[i];
    EXPECT_EQ(lines[i][column - 1], ' ') << i << ": " << lines[i];
  }
  // IndexText1 stands before AlbumNo and grew from 10 to 30 columns, so AlbumNo moves right by 20.
  EXPECT_EQ(lines[headers[1]].find("AlbumNo"), lines[headers[0]].find("AlbumNo") + 30 - 10);
  EXPECT_NE(lines[headers[2]].find("flags"), std::string::npos);
  EXPECT_EQ(lines[headers[1]].find("flags"), std::string::npos);
}

// A missing start means 0 and a missing end the largest number; a single number is both ends. A
// reversed range, a lone dash and a second dash are refused.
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
    // After a failed parse the two numbers are not looked at, so this test promises nothing about
    // what they then hold.
    if (c.ok) {
      EXPECT_EQ(std::make_pair(from, to), std::make_pair(c.from, c.to)) << c.text;
    }
  }
}

}  // namespace
}  // namespace zelvo
