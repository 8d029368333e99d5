// zelvo-dump on POSIX: special files, output that cannot be written, file
// names with control characters, its memory, and every set iconv knows.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "cli/dump.h"
#include "conversion/records.h"
#include "storage/os.h"
#include "testing/collection.h"
#include "testing/fault_layer.h"
#include "testing/process.h"

extern char** environ;

namespace zelvo {
namespace {

using testing::RunProgram;
using testing::SetText;
using testing::TempFolder;

const char* const kDump = ZELVO_DUMP_EXE;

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

// strace where it can trace, else "".
std::string UsableStrace() {
  for (const char* path : {"/usr/bin/strace", "/bin/strace"}) {
    if (testing::FileExists(path) &&
        RunProgram({path, "-o", "/dev/null", "/bin/true"}).exit_code == 0) {
      return path;
    }
  }
  return "";
}

// A FIFO would make a plain open wait for a writer, a device would never
// end (/dev/zero) or be acted on by the open (a serial line, a tape); none
// of them is opened, as strace shows where it can trace.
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
      {"loop.sng", "cannot be read: File access denied"},  // opened: its open fails
  };
  for (const auto& entry : fs::directory_iterator("/dev")) {
    if (entry.is_block_file()) {  // only looked at, never read
      fs::create_symlink(entry.path(), folder.File("disk.sg"));
      cases.push_back({"disk.sg", "is a block device, not a regular file"});
      break;
    }
  }
  for (const Case& c : cases) {
    for (const char* format : {"--format=table", "--format=csv"}) {
      DumpRun run =
          RunDump({format, folder.File(c.name)}, folder.File("out"), std::chrono::seconds(5));
      EXPECT_FALSE(run.timed_out) << c.name;
      EXPECT_EQ(run.exit_code, 1) << c.name;
      EXPECT_EQ(run.err, "zelvo-dump: " + folder.File(c.name) + ": " + c.message + "\n");
      EXPECT_EQ(testing::ReadFileBytes(folder.File("out")), "") << c.name;
    }
  }
  ::close(listener);
  const std::string strace = UsableStrace();
  if (strace.empty()) GTEST_SKIP() << "strace cannot trace here: the opens were not looked at";
  for (const Case& c : cases) {
    if (c.name == "dangling.sg" || c.name == "loop.sng") continue;  // nothing there to act on
    const std::string log = folder.File("strace.log");
    RunProgram({strace, "-f", "-qq", "-e", "trace=open,openat,openat2", "-o", log, kDump,
                folder.File(c.name)});
    const std::string opens = testing::ReadFileBytes(log);
    EXPECT_NE(opens.find("open"), std::string::npos) << "no opens traced at all";
    EXPECT_EQ(opens.find("\"" + folder.File(c.name) + "\""), std::string::npos)
        << c.name << " was opened:\n"
        << opens;
  }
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

// A reader that closes the pipe early (| head, a pager left) ends the dump
// as it ends cat: by SIGPIPE, without a word, in every format.
TEST(Dump, APipeClosedByItsReaderEndsTheDumpQuietly) {
  TempFolder folder;
  testing::OldCollection old;
  for (int i = 0; i < 3000; ++i) old.AddAlbum("Album " + std::to_string(i));
  old.Write(folder.path());
  const std::string albums = folder.File("music.alb");
  for (const char* format : {"--format=table", "--format=csv", "--format=json"}) {
    SCOPED_TRACE(format);
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    const std::string err_path = folder.File("err");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    std::vector<std::string> args = {ZELVO_DUMP_EXE, format, albums};
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(::posix_spawn(&pid, ZELVO_DUMP_EXE, &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    char head[100];
    ASSERT_GT(::read(out[0], head, sizeof head), 0);  // the first line or so, as head takes it
    ::close(out[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGPIPE) << "status " << status;
    EXPECT_EQ(testing::ReadFileBytes(err_path), "");
  }
}

// A file name's control characters are escaped where the name is shown.
TEST(Dump, ControlCharactersInFileNamesAreEscaped) {
  TempFolder folder;
  testing::OldCollection old;
  old.AddAlbum("Plain");
  old.Write(folder.path(), "c\x1B[2J");
  const std::string albums = folder.File("c\x1B[2J.alb");
  auto table = RunProgram({kDump, albums});
  EXPECT_NE(table.out.find(folder.path() + "/c\\x1B[2J.alb: old album file"), std::string::npos)
      << table.out;
  auto csv = RunProgram({kDump, "--format=csv", albums});
  EXPECT_NE(csv.out.find(folder.path() + "/c\\x1B[2J.alb,0,"), std::string::npos) << csv.out;
  for (const std::string& out : {table.out, csv.out}) {
    EXPECT_EQ(out.find('\x1B'), std::string::npos) << out;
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

}  // namespace
}  // namespace zelvo

namespace zelvo {
namespace {

// The reads a dump of path with options makes, and what it wrote.
struct CountedDump {
  bool whole = false;
  int reads = 0;
  std::string out, err;
};

// Dumps path with options through layer, into *dump.
void DumpThrough(testing::FaultLayer& layer, const std::string& path, const DumpOptions& options,
                 CountedDump* dump) {
  TextDecoder decoder(options.encoding);
  StringOutput out, err;
  {
    ScopedOsLayer scoped(layer);
    dump->whole = DumpFiles({path}, options, decoder, out, err);
  }
  dump->out = out.str();
  dump->err = err.str();
  for (const testing::CallRecord& call : layer.log()) {
    if (call.call == testing::OsCall::kReadAt) ++dump->reads;
  }
}

// A dump of path with options; at_first_read runs just before its first
// read, when given (found in a dump of its own).
CountedDump DumpCounted(const std::string& path, const DumpOptions& options,
                        const std::function<void()>& at_first_read = nullptr) {
  testing::FaultLayer layer;
  if (at_first_read) {
    testing::FaultLayer recorder;
    CountedDump dry;
    DumpThrough(recorder, path, options, &dry);
    layer.Before(recorder.FirstCall([](const testing::CallRecord& call) {
      return call.call == testing::OsCall::kReadAt;
    }),
                 at_first_read);
  }
  CountedDump dump;
  DumpThrough(layer, path, options, &dump);
  return dump;
}

std::size_t Lines(const std::string& text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// A dump shows what the file held when it was opened, and reads only the
// records it shows: the last record of a sparse file past 4 GiB is one
// read; records appended while the dump runs are not shown; a file of
// /proc, whose size says nothing, ends at once.
TEST(Dump, ReadsOnlyTheRecordsItShowsOfWhatTheFileHeldAtItsOpen) {
  TempFolder folder;
  DumpOptions csv;
  csv.format = DumpOptions::Format::kCsv;

  const std::string big = folder.File("big.sng");
  const std::int64_t records = (std::int64_t{1} << 32) / 96 + 2;
  { std::ofstream{big}; }
  std::filesystem::resize_file(big, static_cast<std::uintmax_t>(records) * 96);
  DumpOptions last = csv;
  last.from = records - 1;
  const auto started = std::chrono::steady_clock::now();
  const CountedDump tail = DumpCounted(big, last);
  const auto took = std::chrono::steady_clock::now() - started;
  EXPECT_TRUE(tail.whole) << tail.err;
  EXPECT_EQ(tail.reads, 1);
  EXPECT_EQ(Lines(tail.out), 2u) << tail.out;  // the header and the record
  EXPECT_NE(tail.out.find("," + std::to_string(records - 1) + ","), std::string::npos) << tail.out;
  EXPECT_LT(took, std::chrono::seconds(5));
  DumpOptions middle = csv;
  middle.from = 10;
  middle.to = 12;
  EXPECT_EQ(DumpCounted(big, middle).reads, 3);

  const std::string grows = folder.File("grows.sng");
  testing::WriteFileBytes(grows, std::string(std::size_t{3} * 96, 'a'));
  const CountedDump grown = DumpCounted(grows, csv, [&] {
    std::ofstream(grows, std::ios::app | std::ios::binary) << std::string(std::size_t{5} * 96, 'b');
  });
  EXPECT_TRUE(grown.whole) << grown.err;
  EXPECT_EQ(grown.reads, 3);
  EXPECT_EQ(Lines(grown.out), 4u) << grown.out;
  EXPECT_EQ(grown.err, "");

  const std::string proc = folder.File("proc.ndx");
  ASSERT_EQ(::symlink("/proc/self/status", proc.c_str()), 0);
  const CountedDump from_proc = DumpCounted(proc, csv);
  EXPECT_TRUE(from_proc.whole) << from_proc.err;
  EXPECT_EQ(from_proc.reads, 0);
  EXPECT_EQ(Lines(from_proc.out), 1u) << from_proc.out;
}

}  // namespace
}  // namespace zelvo
