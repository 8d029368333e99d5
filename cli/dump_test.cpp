// zelvo-dump, run as a user runs it, and its table layout.
#include "cli/dump.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <iconv.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>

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

struct DumpRun {
  int exit_code = -1;  // -1 when it was killed or did not exit
  bool timed_out = false;
  std::string err;
  long peak_kib = 0;  // the child's peak resident memory, as last seen
};

// The peak resident memory of a running process, in KiB; 0 once it ended.
// (The peak that wait4 reports would also count this process's own, which
// the child's address space started from.)
long PeakMemory(pid_t process) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> status(
      std::fopen(("/proc/" + std::to_string(process) + "/status").c_str(), "r"), &std::fclose);
  long kib = 0;
  for (char line[256]; status != nullptr && std::fgets(line, sizeof line, status.get());) {
    if (std::sscanf(line, "VmHWM: %ld kB", &kib) == 1) break;
  }
  return kib;
}

// Runs zelvo-dump with args and standard output going to out_path (a file,
// /dev/null, /dev/full); kills it when it takes longer than the limit.
DumpRun RunDump(const std::vector<std::string>& args, const std::string& out_path,
                std::chrono::seconds limit = std::chrono::seconds(20)) {
  TempFolder scratch;
  const std::string err_path = scratch.File("err");
  std::vector<std::string> strings{kDump};
  strings.insert(strings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  argv.reserve(strings.size() + 1);
  for (std::string& arg : strings) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  ::posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
  ::posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
  pid_t child = 0;
  const int spawned = ::posix_spawn(&child, kDump, &actions, nullptr, argv.data(), environ);
  ::posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) throw std::runtime_error("posix_spawn failed");

  DumpRun run;
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (::waitpid(child, &status, WNOHANG) == 0) {
    run.peak_kib = std::max(run.peak_kib, PeakMemory(child));
    if (std::chrono::steady_clock::now() > deadline) {
      run.timed_out = true;
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.err = testing::ReadFileBytes(err_path);
  return run;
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

// A FIFO would make a plain open wait for a writer, a device would never
// end (/dev/zero) or be touched by the open; none of them is opened.
TEST(Dump, RefusesWhatIsNotARegularFileWithoutOpeningIt) {
  namespace fs = std::filesystem;
  TempFolder folder;
  ASSERT_EQ(::mkfifo(folder.File("fifo.sg").c_str(), 0644), 0);
  int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socket_path = folder.File("socket.sg");
  ASSERT_LT(socket_path.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, socket_path.c_str(), socket_path.size() + 1);
  ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  fs::create_symlink("/dev/zero", folder.File("zero.sg"));
  fs::create_symlink("/dev/null", folder.File("null.cd"));
  fs::create_symlink(folder.File("fifo.sg"), folder.File("to-fifo.ndx"));
  fs::create_directory(folder.File("folder.dx"));
  fs::create_directory_symlink(folder.File("folder.dx"), folder.File("to-folder.alb"));
  fs::create_symlink(folder.File("gone.sg"), folder.File("dangling.sg"));
  fs::create_symlink(folder.File("loop.sng"), folder.File("loop.sng"));
  struct Case {
    std::string name, message;
  };
  std::vector<Case> cases = {
      {"fifo.sg", "is a FIFO, not a regular file"},
      {"to-fifo.ndx", "is a FIFO, not a regular file"},
      {"socket.sg", "is a socket, not a regular file"},
      {"zero.sg", "is a character device, not a regular file"},
      {"null.cd", "is a character device, not a regular file"},
      {"folder.dx", "is a folder, not a file"},
      {"to-folder.alb", "is a folder, not a file"},
      {"dangling.sg", "no such file"},
      {"loop.sng", "cannot be read: Too many levels of symbolic links"},
  };
  for (const auto& entry : fs::directory_iterator("/dev")) {
    if (entry.is_block_file()) {  // only looked at, never opened
      fs::create_symlink(entry.path(), folder.File("disk.sg"));
      cases.push_back({"disk.sg", "is a block device, not a regular file"});
      break;
    }
  }
  for (const Case& c : cases) {
    for (const char* format : {"--format=table", "--format=csv"}) {
      DumpRun run = RunDump({format, folder.File(c.name)}, folder.File("out"), std::chrono::seconds(5));
      EXPECT_FALSE(run.timed_out) << c.name;
      EXPECT_EQ(run.exit_code, 1) << c.name;
      EXPECT_EQ(run.err, "zelvo-dump: " + folder.File(c.name) + ": " + c.message + "\n");
      EXPECT_EQ(testing::ReadFileBytes(folder.File("out")), "") << c.name;
    }
  }
  ::close(listener);
}

// The run stops at the first write that fails: it neither reads on to the
// partial record at the end nor goes on to the next file.
TEST(Dump, OutputThatCannotBeWrittenIsAnErrorAndEndsTheRun) {
  TempFolder folder;
  testing::OldCollection old;
  for (int i = 0; i < 3000; ++i) old.AddAlbum("Album " + std::to_string(i));
  old.Write(folder.path());
  const std::string albums = folder.File("music.alb");
  testing::WriteFileBytes(albums, testing::ReadFileBytes(albums) + "partial");
  const std::string gone = folder.File("gone.sg");
  const std::string kFailed = "zelvo-dump: standard output: cannot be written\n";
  const std::vector<std::string> cases[] = {
      {albums, gone},
      {"--format=csv", albums, gone},
      {"--format=json", albums, gone},
      {"--records=2", albums},  // a single line, written only at the end
      {"--help"},
      {"--version"},
  };
  for (const auto& args : cases) {
    DumpRun run = RunDump(args, "/dev/full");
    EXPECT_EQ(run.exit_code, 1) << args[0];
    EXPECT_EQ(run.err, kFailed) << args[0];
    EXPECT_EQ(RunDump(args, "/dev/null").exit_code, args.back() == gone ? 1 : 0) << args[0];
  }
}

TEST(Dump, AFileThatStartsWithADashNeedsDotSlashOrDoubleDash) {
  TempFolder folder;
  WriteAlbums(folder, "-x.alb");
  auto refused = RunProgram({kDump, "-x.alb"}, folder.path());
  EXPECT_EQ(refused.exit_code, 2);
  EXPECT_EQ(SplitLines(refused.err).at(0),
            "zelvo-dump: FILE may not start with \"-\": write ./-x.alb or -- -x.alb");
  EXPECT_EQ(refused.out, "");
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
  old.AddAlbum("A\x85" "B\x9B" "2J\x1B[2J\n");
  old.Write(folder.path(), "c\x1B[2J");
  const std::string albums = folder.File("c\x1B[2J.alb");
  struct Case {
    std::string format, encoding, has;
  } cases[] = {
      {"table", "ISO-8859-1", "A\\x85B\\x9B2J\\x1B[2J\\x0A"},
      {"csv", "ISO-8859-1", ",A\\x85B\\x9B2J\\x1B[2J\\x0A,"},
      {"json", "ISO-8859-1", "\"A\\u0085B\\u009b2J\\u001b[2J\\n\""},
      {"table", "WINDOWS-1252", "A…B›2J\\x1B[2J\\x0A"},
      {"table", "ISO-8859-1", folder.path() + "/c\\x1B[2J.alb: old album file"},
      {"csv", "ISO-8859-1", folder.path() + "/c\\x1B[2J.alb,0,"},
  };
  for (const Case& c : cases) {
    auto run = RunProgram({kDump, "--format=" + c.format, "--encoding=" + c.encoding, albums});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_NE(run.out.find(c.has), std::string::npos) << c.format << ": " << run.out;
    for (char byte : run.out) {
      auto u = static_cast<unsigned char>(byte);
      EXPECT_TRUE((u >= 0x20 && u != 0x7F) || u == '\n' || u == '\r') << c.format << ": byte " << unsigned{u};
    }
    EXPECT_EQ(run.out.find("\xC2\x85"), std::string::npos) << c.format;
    EXPECT_EQ(run.out.find("\xC2\x9B"), std::string::npos) << c.format;
  }
  auto missing = RunProgram({kDump, folder.File("gone\x1B[2J.sg")});
  EXPECT_EQ(missing.err, "zelvo-dump: " + folder.path() + "/gone\\x1B[2J.sg: no such file\n");
}

// A table holds one block of records, not the file; csv holds one record.
TEST(Dump, MemoryDoesNotGrowWithTheFile) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer keeps freed memory in quarantine";
#else
  TempFolder folder;
  SongRecord12 song{};
  SetText(song.SongText1, std::string(50, 'T'));
  SetText(song.SongText2, std::string(30, '\xE9'));
  SetText(song.SongText3, "12345");
  std::string block;
  while (block.size() < (1u << 20)) block += testing::RecordBytes(song);
  const std::string songs = folder.File("music.sg");
  {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(songs.c_str(), "wb"),
                                                         &std::fclose);
    ASSERT_NE(file, nullptr);
    for (int i = 0; i < 100; ++i) {
      ASSERT_EQ(std::fwrite(block.data(), 1, block.size(), file.get()), block.size());
    }
  }
  const auto file_kib = static_cast<long>(std::filesystem::file_size(songs) / 1024);
  for (const char* format : {"--format=table", "--format=csv"}) {
    DumpRun run = RunDump({format, songs}, "/dev/null", std::chrono::seconds(120));
    EXPECT_EQ(run.exit_code, 0) << format << ": " << run.err;
    std::printf("zelvo-dump %s of a %ld KiB song file: peak memory %ld KiB\n", format, file_kib,
                run.peak_kib);
    EXPECT_LT(run.peak_kib, 32 * 1024) << format;
  }
#endif
}

// Every name iconv lists, over every byte value and over random texts: no
// crash however much UTF-8 a byte makes, and always UTF-8.
TEST(TextDecoder, DecodesAnyBytesInEveryEncodingIconvLists) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> list(::popen("iconv -l", "r"), &::pclose);
  ASSERT_NE(list, nullptr);
  std::vector<std::string> names;
  for (char line[256]; std::fgets(line, sizeof line, list.get()) != nullptr;) {
    std::string name(line);
    name.erase(name.find_last_not_of("/\n") + 1);  // "WINDOWS-1252//"
    if (!name.empty()) names.push_back(name);
  }
  ASSERT_GT(names.size(), 100u);
  // Every byte value, long random texts, and many short ones: four bytes of
  // TSCII such as EF E2 D7 87 make 27 bytes of UTF-8.
  std::vector<std::string> texts{"\xEF\xE2\xD7\x87"};
  texts.reserve(1 + 256 + 8 + 512);
  for (int byte = 0; byte < 256; ++byte) texts.emplace_back(6, static_cast<char>(byte));
  std::mt19937 random(20240131);
  for (int i = 0; i < 8 + 512; ++i) {
    std::string text(i < 8 ? std::uniform_int_distribution<std::size_t>(1, 255)(random) : 4, '\0');
    for (char& c : text) c = static_cast<char>(random());
    texts.push_back(text);
  }
  iconv_t utf8 = ::iconv_open("UTF-32LE", "UTF-8");
  ASSERT_NE(utf8, reinterpret_cast<iconv_t>(-1));  // NOLINT(performance-no-int-to-ptr)
  auto is_utf8 = [&](std::string text) {
    std::string wide(text.size() * 4, '\0');
    char* in = text.data();
    char* out = wide.data();
    std::size_t in_left = text.size(), out_left = wide.size();
    return ::iconv(utf8, &in, &in_left, &out, &out_left) != static_cast<std::size_t>(-1);
  };
  for (const std::string& name : names) {
    std::unique_ptr<TextDecoder> decoder;
    ASSERT_NO_THROW(decoder = std::make_unique<TextDecoder>(name)) << name;
    for (const std::string& text : texts) {
      const std::string decoded = decoder->Decode(text);
      ASSERT_TRUE(is_utf8(decoded)) << name << " of byte " << unsigned(text[0] & 0xFF);
    }
  }
  ::iconv_close(utf8);
  TextDecoder tscii("TSCII");
  EXPECT_EQ(tscii.Decode("\x82").size(), 12u);  // four Tamil letters
  EXPECT_EQ(tscii.Decode("\xEF\xE2\xD7\x87"), "ஞ்பூவுக்ஷ");  // 27 bytes, as iconv(1) has it
  TextDecoder ucs4("UCS-4");  // past U+10FFFF, then "A"
  EXPECT_EQ(ucs4.Decode(std::string("\x01\x01\x01\x01\0\0\0A", 8)), "\uFFFDA");
}

TEST(Dump, ATableTooWideForTheTerminalGoesOneFieldALine) {
  TextDecoder decoder("WINDOWS-1252");
  IndexRecord record{};
  SetText(record.IndexText1, "Harbour");
  SetText(record.AlbumNo, "3");
  DumpedRecord dumped =
      DumpRecord(NewIndexLayout(), reinterpret_cast<const std::uint8_t*>(&record), 5, decoder);
  std::ostringstream wide, narrow;
  for (auto [width, out] : {std::pair<std::size_t, std::ostream*>{0, &wide}, {40, &narrow}}) {
    TableWriter table(NewIndexLayout(), width, *out);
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
  std::ostringstream out;
  TableWriter table(NewIndexLayout(), 0, out);
  const std::size_t kBlock = TableWriter::kBlockRecords;
  for (std::size_t n = 0; n < 3 * kBlock + 10; ++n) {
    IndexRecord record{};
    SetText(record.IndexText1, n == kBlock + 7 ? std::string(30, 'W') : "Harbour");
    SetText(record.AlbumNo, std::to_string(n % 100));
    if (n == 2 * kBlock + 3) record.IndexText2.length = 99;  // flagged
    if (n == 3 * kBlock + 1) SetText(record.IndexText3, "short");  // no wider than the header
    table.Add(DumpRecord(NewIndexLayout(), reinterpret_cast<const std::uint8_t*>(&record),
                         static_cast<std::int64_t>(n), decoder));
  }
  table.Finish();
  std::vector<std::string> lines = SplitLines(out.str());
  ASSERT_EQ(lines.size(), 3 * kBlock + 10 + 3);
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
  EXPECT_EQ(lines[headers[1]].find("AlbumNo"), lines[headers[0]].find("AlbumNo") + 30 - 10);
  EXPECT_NE(lines[headers[2]].find("flags"), std::string::npos);
  EXPECT_EQ(lines[headers[1]].find("flags"), std::string::npos);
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
