// The benchmark's own parts on a small collection: the generator, the
// counting layer with the exact call budget of a conversion, the floor, and
// the timing of two runs together.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sched.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "bench/run_together.h"
#endif

#include <set>
#include <string>
#include <vector>

#include "bench/call_audit.h"
#include "bench/collection_generator.h"
#include "bench/counting_os_layer.h"
#include "bench/floor_runs.h"
#include "conversion/conversion.h"
#include "storage/decimal.h"
#include "testing/collection.h"
#include "testing/process.h"

namespace zelvo::bench {
namespace {

using testing::NewFiles;
using testing::OldFiles;
using testing::ProgramResult;
using testing::ReadNewFiles;
using testing::ReadOldFiles;
using testing::RecordAt;
using testing::RunProgram;
using testing::TempFolder;
using testing::Text;

// 70 songs on 40 albums: 0 to 3 songs each, albums without songs included.
constexpr CollectionShape kSmallShape{40, 70, 7};

// The plan is returned so that a test can hold the files against it. The collection is named
// "music" in each folder, the name that Convert, the audit and the floor runs below are given too.
CollectionPlan WriteSmall(const std::string& folder, CollectionShape shape = kSmallShape) {
  CollectionPlan plan = PlanCollection(shape);
  WriteCollection(plan, folder, "music");
  return plan;
}

// Each call has a FileSet of its own, so no state is carried from one conversion to the next and
// the opening and the closing calls are counted with every run. Without a receiver the progress is
// null.
void Convert(const std::string& folder, const ProgressReceiver& progress = nullptr) {
  FileSet files;
  ConversionRun(files, folder, "music.alb", progress);
}

// Three folders tell the seed's part from the shape's: a and b share both shape and seed and must
// be equal byte for byte, while c has the same shape with the next seed and must differ. The
// records of a are then read back and compared with the plan field by field.
TEST(BenchSmoke, GeneratedFilesFollowThePlanAndTheSeed) {
  TempFolder a, b, c;
  CollectionPlan plan = WriteSmall(a.path());
  WriteSmall(b.path());
  WriteSmall(c.path(), {kSmallShape.albums, kSmallShape.songs, kSmallShape.seed + 1});
  OldFiles files = ReadOldFiles(a.path());
  EXPECT_EQ(files, ReadOldFiles(b.path())) << "the same seed must give the same bytes";
  EXPECT_NE(files.index, ReadOldFiles(c.path()).index);
  EXPECT_NE(files.songs, ReadOldFiles(c.path()).songs);

  // Records have a fixed size, so these exact lengths also make sure that the loop below, which
  // takes record i by its position, stays inside the index.
  ASSERT_EQ(files.index.size(), 40u * sizeof(IndexRecord));
  ASSERT_EQ(files.albums.size(), 40u * sizeof(AlbumRecord10));
  ASSERT_EQ(files.songs.size(), 70u * sizeof(SongRecord10));
  std::set<std::int32_t> albums;
  std::int32_t songs = 0;
  for (std::size_t i = 0; i < plan.index.size(); ++i) {
    IndexRecord record = RecordAt<IndexRecord>(files.index, i);
    const IndexEntry& entry = plan.index[i];
    EXPECT_EQ(TextToInteger(Text(record.AlbumNo)), entry.album_no) << "record " << i;
    EXPECT_EQ(TextToInteger(Text(record.FirstSongNo)), entry.first_song_no) << "record " << i;
    EXPECT_EQ(TextToInteger(Text(record.SongCount)), entry.song_count) << "record " << i;
    // Songs are numbered from 0, so first plus count is one past the album's last song and may
    // equal 70: an album of 3 songs starting at 67 holds 67, 68 and 69.
    EXPECT_LE(entry.first_song_no + entry.song_count, 70) << "record " << i;
    albums.insert(entry.album_no);
    songs += entry.song_count;
  }
  // A set drops duplicates, so 40 entries from 40 records mean that no number came twice. With the
  // largest being 39, they are the numbers 0 to 39.
  EXPECT_EQ(albums.size(), 40u) << "every album is named once";
  EXPECT_EQ(*albums.rbegin(), 39);
  EXPECT_EQ(songs, 70);
}

// Works on the plan alone and writes no files, which keeps a million songs cheap to test.
TEST(BenchSmoke, LargestShapeStaysWithinTheNewFormat) {
  CollectionPlan plan = PlanCollection(kLargestShape);
  ASSERT_EQ(plan.index.size(), 10000u);
  std::int64_t songs = 0, new_first = 0;
  for (const IndexEntry& entry : plan.index) {
    EXPECT_LE(entry.first_song_no, kMaxFirstSongNo);
    EXPECT_LE(entry.song_count, 999);
    // Taken before this album's songs are added, so after the loop it holds the songs of every
    // album but the last, which is where the last one starts in the new file. Counts of 2, 0 and 3
    // give starts of 0, 2 and 2, and 5 songs in all.
    new_first = songs;
    songs += entry.song_count;
  }
  EXPECT_EQ(songs, 1000000);
  // The starts never fall from one album to the next, so the last one is the largest and checking
  // it covers the others.
  EXPECT_LE(new_first, kMaxFirstSongNo);
  EXPECT_EQ(LastNewFirstSongNo(plan), new_first);
  // One more song per album and the last album no longer fits.
  EXPECT_THROW(PlanCollection({10000, 1001000, 1}), std::invalid_argument);
  // Refused for its albums, one more than the largest shape has: its 100,000 songs are a tenth of
  // that shape's.
  EXPECT_THROW(PlanCollection({10001, 100000, 1}), std::invalid_argument);
}

// The same collection is converted twice, plainly and through the counting layer, so that the new
// files can be compared. The calls are then checked three ways: pass by pass, for the whole run,
// and as the audit sorts them into per song, per album and per run.
TEST(BenchSmoke, ConversionMakesThreeCallsPerSongAndNinePerAlbum) {
  TempFolder plain, counted;
  CollectionPlan plan = WriteSmall(plain.path());
  WriteSmall(counted.path());
  bool empty_album = false;
  // Starts at 1 because the pass check below does too: an empty album in record 0 alone would
  // leave the case of no songs untested there.
  for (std::size_t i = 1; i < plan.index.size(); ++i) empty_album |= plan.index[i].song_count == 0;
  ASSERT_TRUE(empty_album) << "the plan should hold an album without songs";

  Convert(plain.path());
  CountingOsLayer counter;
  std::vector<OsCallCounts> after_pass;
  {
    // The layer is in use for this block, so the reads that the test makes afterwards to compare
    // files stay out of the counts.
    ScopedOsLayer use(counter);
    // The receiver is called once per album, and each call stores the running totals so far, not
    // the calls of that pass alone.
    Convert(counted.path(), [&](std::uint16_t) { after_pass.push_back(counter.counts()); });
  }
  EXPECT_EQ(ReadNewFiles(counted.path()), ReadNewFiles(plain.path()))
      << "counting must not change what the conversion writes";

  ASSERT_EQ(after_pass.size(), plan.index.size());
  // Snapshot 0 also contains the calls that opened the files, so the first clean difference is
  // that between passes 1 and 0.
  for (std::size_t i = 1; i < plan.index.size(); ++i) {
    std::int64_t n = plan.index[i].song_count;
    // An album of 3 songs makes 5 reads, 5 writes and 8 size calls, 18 in all, which is 3 for each
    // song and 9 for the album. An album without songs still makes its 2, 2 and 5.
    OsCallCounts expected{.read = 2 + n, .write = 2 + n, .size = 5 + n};
    EXPECT_EQ(Describe(after_pass[i] - after_pass[i - 1]), Describe(expected))
        << "pass " << i << " with " << n << " songs";
  }
  // Opening, in a folder without new files: the folder's open, six opens,
  // stats and locks and the index's record count; closing: three flushes of
  // the new files, six closes, the folder's flush and its close.
  OsCallCounts total{.open = 7,
                     .lock = 6,
                     .read = 70 + 2 * 40,
                     .write = 70 + 2 * 40,
                     .sync = 3,
                     .stat = 6,
                     .size = 70 + 5 * 40 + 1,
                     .close = 7,
                     .sync_folder = 1,
                     .list_folder = 1};
  // For 70 songs and 40 albums this is 150 reads, 150 writes and 271 size calls, the odd one being
  // the index's record count. No truncation is expected, since there were no new files to empty.
  EXPECT_EQ(Describe(counter.counts()), Describe(total));

  CallAudit audit = AuditConversionCalls(plan, counted.path(), "music");
  EXPECT_EQ(audit.per_song, (OsCallCounts{.read = 1, .write = 1, .size = 1}));
  EXPECT_EQ(audit.per_album, (OsCallCounts{.read = 2, .write = 2, .size = 5}));
  // The audit's run replaces the new files, so it empties them too.
  EXPECT_EQ(audit.per_run, (OsCallCounts{.open = 7,
                                         .lock = 6,
                                         .truncate = 3,
                                         .sync = 3,
                                         .stat = 6,
                                         .size = 1,
                                         .close = 7,
                                         .sync_folder = 1,
                                         .list_folder = 1}));
  // One pass for each album, and none whose calls differ from the pattern.
  EXPECT_EQ(audit.passes, 40);
  EXPECT_EQ(audit.passes_off, 0);
}

TEST(BenchSmoke, FloorMakesTheConversionsCallsAndBulkOneEach) {
  TempFolder folder;
  CollectionPlan plan = WriteSmall(folder.path());
  Convert(folder.path());  // so that the counted runs below all replace new files
  CountingOsLayer engine;
  {
    ScopedOsLayer use(engine);
    Convert(folder.path());
  }
  // Read before the floor runs, since the floor and the bulk copy both overwrite these files.
  NewFiles converted = ReadNewFiles(folder.path());

  // The floor and the bulk copy take their layer as an argument, so they need no ScopedOsLayer to
  // be counted.
  CountingOsLayer floor;
  FloorRun(plan, folder.path(), "music", floor);
  EXPECT_EQ(Describe(floor.counts()), Describe(engine.counts()));
  NewFiles floored = ReadNewFiles(folder.path());
  // Sizes are compared and not contents, because the floor writes records of its own.
  EXPECT_EQ(floored.index.size(), converted.index.size());
  EXPECT_EQ(floored.albums.size(), converted.albums.size());
  EXPECT_EQ(floored.songs.size(), converted.songs.size());

  CountingOsLayer bulk;
  std::vector<char> buffer;
  BulkCopyRun(plan, folder.path(), "music", bulk, buffer);
  // One read and one write for each of the three files, however many songs there are, and no size
  // calls. Fields left out are expected to be zero.
  EXPECT_EQ(Describe(bulk.counts()), Describe({.open = 7,
                                               .lock = 6,
                                               .truncate = 3,
                                               .read = 3,
                                               .write = 3,
                                               .sync = 3,
                                               .stat = 6,
                                               .close = 7,
                                               .sync_folder = 1}));
  NewFiles copied = ReadNewFiles(folder.path());
  EXPECT_EQ(copied.index.size(), converted.index.size());
  EXPECT_EQ(copied.albums.size(), converted.albums.size());
  EXPECT_EQ(copied.songs.size(), converted.songs.size());
}

// zelvo-floor as scripts/bench-windows.sh runs it, timed against the command:
// it must write new files of the conversion's sizes, leave the old files as
// they are, count the command's calls, and fail where a run fails.
TEST(BenchSmoke, FloorProgramWritesTheConversionsSizesAndFailsLoudly) {
  TempFolder folder;
  ProgramResult generated = RunProgram({ZELVO_FLOOR_EXE, "--generate", folder.path()});
  ASSERT_EQ(generated.exit_code, 0) << generated.err;
  OldFiles old_files = ReadOldFiles(folder.path());
  // The program has its own built-in shape, so the test plans the same one and checks the
  // generated files against it before relying on it.
  CollectionPlan plan = PlanCollection(kThousandShape);
  ASSERT_EQ(old_files.index.size(), plan.index.size() * sizeof(IndexRecord));
  ASSERT_EQ(old_files.songs.size(), static_cast<std::size_t>(plan.songs) * sizeof(SongRecord10));

  Convert(folder.path());
  NewFiles converted = ReadNewFiles(folder.path());
  ASSERT_EQ(converted.songs.size(), 12000u * sizeof(SongRecord12));
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{ZELVO_FLOOR_EXE, folder.path()},
        std::vector<std::string>{ZELVO_FLOOR_EXE, "."}}) {
    // The second round passes "." and starts the program inside the folder, so a relative path
    // must lead to the same files.
    std::string cwd = args[1] == "." ? folder.path() : "";
    ProgramResult floor = RunProgram(args, cwd);
    ASSERT_EQ(floor.exit_code, 0) << args[1] << ": " << floor.err;
    NewFiles floored = ReadNewFiles(folder.path());
    EXPECT_EQ(floored.index.size(), converted.index.size()) << args[1];
    EXPECT_EQ(floored.albums.size(), converted.albums.size()) << args[1];
    EXPECT_EQ(floored.songs.size(), converted.songs.size()) << args[1];
    // The size checks above would pass on the conversion's own files as well. The differing song
    // bytes are what tell the floor's output from them.
    EXPECT_NE(floored.songs, converted.songs) << "the floor converts nothing";
    EXPECT_EQ(ReadOldFiles(folder.path()), old_files) << "the old files are never written";
  }

  // The audit agrees on a folder that has new files, and on a fresh one,
  // whose first conversion creates them.
  TempFolder fresh;
  ASSERT_EQ(RunProgram({ZELVO_FLOOR_EXE, "--generate", fresh.path()}).exit_code, 0);
  for (const std::string& at : {fresh.path(), folder.path()}) {
    ProgramResult audit = RunProgram({ZELVO_FLOOR_EXE, "--audit", at});
    EXPECT_EQ(audit.exit_code, 0) << at << ": " << audit.out << audit.err;
    EXPECT_NE(audit.out.find("per song 3 (read 1, size 1, write 1)"), std::string::npos)
        << audit.out;
    EXPECT_NE(audit.out.find("per album 9 (read 2, size 5, write 2)"), std::string::npos)
        << audit.out;
    EXPECT_NE(
        audit.out.find("1000 passes, 0 off that pattern; the floor makes the same calls: yes"),
        std::string::npos)
        << at << ": " << audit.out;
    EXPECT_EQ(ReadNewFiles(at).songs.size(), converted.songs.size()) << at;
  }

  // Another collection in the folder: the floor's plan reads past its ends.
  TempFolder small, empty;
  // This collection has 40 albums and 70 songs where the program's plan expects 1,000 and 12,000,
  // so its reads run out of file.
  WriteSmall(small.path());
  struct Failing {
    std::vector<std::string> args;
    const char* says;
  };
  // Each case must exit with 2, print nothing on standard output and begin its error with the
  // given text. The first three fail during a run, the last three on their arguments: none at all,
  // an option without its folder, and an unknown option.
  const Failing failing[] = {
      {{ZELVO_FLOOR_EXE, small.path()}, "zelvo-floor: short read"},
      {{ZELVO_FLOOR_EXE, "--audit", small.path()}, "zelvo-floor: "},
      {{ZELVO_FLOOR_EXE, empty.path()}, "zelvo-floor: open "},
      {{ZELVO_FLOOR_EXE}, "usage: zelvo-floor FOLDER"},
      {{ZELVO_FLOOR_EXE, "--generate"}, "usage: zelvo-floor FOLDER"},
      {{ZELVO_FLOOR_EXE, "--floor", small.path()}, "usage: zelvo-floor FOLDER"},
  };
  for (const Failing& f : failing) {
    ProgramResult run = RunProgram(f.args);
    std::string line = f.args.size() > 1 ? f.args[1] : "(no arguments)";
    EXPECT_EQ(run.exit_code, 2) << line;
    // Searching backwards from position 0 can match at the very start only, so this tests a
    // prefix: the result is 0 when the error begins with the text and npos otherwise.
    EXPECT_EQ(run.err.rfind(f.says, 0), 0u) << line << ": " << run.err;
    EXPECT_EQ(run.out, "") << line;
  }
}

#ifndef _WIN32
// The benchmark's pairs: the two runs at once, on the one processor, each
// timed by its own thread's CPU time, and a failure of either raised.
TEST(BenchSmoke, TwoRunsTogetherShareOneProcessorAndEachCountsItsOwnTime) {
  const int cpu = PairProcessor();
  cpu_set_t allowed;
  ASSERT_EQ(::sched_getaffinity(0, sizeof allowed, &allowed), 0);
  ASSERT_TRUE(CPU_ISSET(cpu, &allowed));

  using Clock = std::chrono::steady_clock;
  // One per run, written by that run's thread. The plain time points are read after RunTogether
  // has returned, when both runs have ended.
  struct Seen {
    std::atomic<bool> elsewhere{false};
    Clock::time_point start, end;
  };
  Seen busy, idle;
  // The flag is set and never cleared, so a single sighting on another processor is enough to fail
  // the test.
  auto look = [&](Seen& seen) {
    if (::sched_getcpu() != cpu) seen.elsewhere = true;
  };
  // One run works for 50 ms of its own processor time; the other waits as
  // long, which costs it next to nothing.
  auto work = [&] {
    busy.start = Clock::now();
    // The loop is bounded by the thread's own CPU time, not by the clock: while the other run
    // holds the processor this one makes no progress towards its 50 ms, so it may take longer in
    // elapsed time.
    const double from = ThisThreadTime().cpu;
    do {
      look(busy);
    } while (ThisThreadTime().cpu - from < 0.050);
    busy.end = Clock::now();
  };
  auto wait = [&] {
    idle.start = Clock::now();
    look(idle);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Looked at again after the sleep, because waking is a moment when a thread that is not pinned
    // could be put on another processor.
    look(idle);
    idle.end = Clock::now();
  };
  auto [worked, waited] = RunTogether(cpu, work, wait);
  EXPECT_GE(worked.cpu, 0.050);
  // If the timing counted the whole process, the sleeping run would be charged with the other's 50
  // ms and exceed this limit.
  EXPECT_LT(waited.cpu, 0.010);
  EXPECT_FALSE(busy.elsewhere) << "the working run left processor " << cpu;
  EXPECT_FALSE(idle.elsewhere) << "the waiting run left processor " << cpu;
  // Two spans overlap exactly when each starts before the other ends. Had the runs gone one after
  // the other, one of these two checks would fail.
  EXPECT_LT(busy.start, idle.end) << "the runs did not overlap";
  EXPECT_LT(idle.start, busy.end) << "the runs did not overlap";

  // A failure of either is raised once both have ended; of both, the first's.
  bool other_ended = false;
  auto fails = [](const char* what) { return [what] { throw std::runtime_error(what); }; };
  // The sleep makes this run outlast the failing one, so a failure raised too early would find
  // other_ended still false.
  auto ends = [&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    other_ended = true;
  };
  for (bool first_fails : {true, false}) {
    // Reset for each round, or the true left by the first would satisfy the check in the second.
    other_ended = false;
    try {
      if (first_fails) {
        RunTogether(cpu, fails("first"), ends);
      } else {
        RunTogether(cpu, ends, fails("second"));
      }
      ADD_FAILURE() << "no failure raised";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), first_fails ? "first" : "second");
    }
    EXPECT_TRUE(other_ended) << "raised before the other run ended";
  }
  try {
    RunTogether(cpu, fails("first"), fails("second"));
    ADD_FAILURE() << "no failure raised";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "first");
  }
}
#endif

}  // namespace
}  // namespace zelvo::bench
