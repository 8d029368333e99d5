// Every OS call of a good conversion made to fail in turn, with every kind
// of fault the call can meet, once and for good.
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <optional>
#include <set>
#include <string>

#include "conversion/conversion.h"
#include "conversion/passes.h"
#include "storage/errors.h"
#include "storage/path.h"
#include "testing/collection.h"
#include "testing/fault_checks.h"
#include "testing/fault_layer.h"
#include "testing/obstacles.h"

namespace zelvo::testing {
namespace {

struct FaultKind {
  const char* name;
  std::int32_t fault;  // an I/O error code or kShortTransfer
};

// A code of each kind that a layer gives, and a short transfer.  Below the
// seam each platform's layer makes its own failures into these codes (and
// makes an interrupted call again); the sweep fails the seam's calls.
constexpr FaultKind kFaultKinds[] = {
    {"file not found", io::kFileNotFound},
    {"path not found", io::kPathNotFound},
    {"too many open files", io::kTooManyOpenFiles},
    {"access denied", io::kAccessDenied},
    {"write-protected", io::kWriteProtected},
    {"general failure", io::kGeneralFailure},
    {"sharing violation", io::kSharingViolation},
    {"disk full", io::kDiskFull},
    {"invalid name", io::kInvalidName},
    {"name too long", io::kNameTooLong},
    {"device error", io::kDeviceError},
    {"short transfer", kShortTransfer},
};

bool IsTransfer(OsCall call) { return call == OsCall::kReadAt || call == OsCall::kWriteAt; }

// The I/O error code that the run must end with when call fails with the
// fault: the fault's own, whatever the call; a short read or write is the
// record file's 100 or 101.
std::int32_t ExpectedCode(const CallRecord& call, const FaultKind& kind) {
  if (kind.fault == kShortTransfer) return call.call == OsCall::kReadAt ? 100 : 101;
  return kind.fault;
}

// The small collection with a damaged index record after each of its
// records, of each kind that a salvage leaves out: an album past the album
// file, a SongCount that is no integer, a run of songs that leaves the song
// file after its first song, a first song before its start.  Its salvage
// writes the new files of the small collection.
OldCollection DamagedSmallCollection() {
  OldCollection small = SmallCollection();  // 3 albums, 6 songs
  OldCollection damaged;
  damaged.AddIndex("9", "0", "1", "past the albums");
  damaged.AddIndex("1", "0", "x", "no count");
  damaged.AddIndex("2", "5", "3", "past the songs");
  damaged.AddIndex("0", "-1", "2", "before the songs");
  OldCollection c = small;
  c.index.clear();
  for (std::size_t i = 0; i < small.index.size(); ++i) {
    c.index.push_back(small.index[i]);
    c.index.push_back(damaged.index[i]);
  }
  return c;
}

// Runs the salvage of <folder>/music.* with a FileSet of its own: "" when it
// converted, else the message of the error it raised.
std::string SalvageFolder(const std::string& folder) {
  FileSet files;
  LeaveOutPolicy policy(nullptr);
  try {
    ConversionRun(files, folder, "music.alb", nullptr, nullptr, &policy);
  } catch (const Exception& e) {
    return e.Message();
  }
  return "";
}

struct Fixture {
  explicit Fixture(bool salvage_run = false)
      : salvage(salvage_run),
        collection(salvage_run ? DamagedSmallCollection() : SmallCollection()) {}
  bool salvage;  // the runs are salvages of a damaged collection
  OldCollection collection;
  std::string folder_of_good_run;
  OldFiles old_files;
  NewFiles good;
  std::vector<CallRecord> good_log;
  std::set<std::string> old_names, new_names;
  // The calls (1-based) from the open of the first new file to the last
  // emptying before the first pass: a failure there means the run could not
  // start, and it removes the new files it created.
  std::int64_t start_from = 0, start_to = 0;
};

// A folder with the old collection and a stale new index; no new album or
// song file.
void Prepare(const TempFolder& folder, const OldCollection& collection) {
  collection.Write(folder.path());
  WriteFileBytes(folder.File("music.dx"), kStaleIndex);
}

std::string Leaf(const std::string& path) { return BareFileName(path); }

// What a new file must hold after a run that failed at call k (1-based) of
// the good run: nothing when it did not exist and its creation was not
// reached, what it held before when it was not emptied yet, and otherwise
// the good run's bytes that were written before call k (with half a record
// more after a short write at call k).  A file the run created is removed
// again when the run could not start, unless the removal fails too (a
// persistent fault) or the file could not be told from another (its Stat
// after the open failed).
std::optional<std::string> ExpectedNewFile(const Fixture& f, const std::string& leaf,
                                           const std::string& good,
                                           const std::optional<std::string>& before, std::int64_t k,
                                           bool partial_kept, bool persistent) {
  bool opened = false, emptied = false, created = false, unknown = false;
  std::size_t length = 0;
  for (std::int64_t i = 1; i <= k; ++i) {
    const CallRecord& call = f.good_log[static_cast<std::size_t>(i - 1)];
    if (Leaf(call.path) != leaf) continue;
    bool done = i < k;
    if (call.call == OsCall::kOpen && done) {
      opened = true;
      created = call.created;
    }
    if (call.call == OsCall::kStat && !done && created) unknown = true;
    if (call.call == OsCall::kTruncate && done) emptied = true;
    // A short write is cut back to the records written whole, unless the
    // cut itself failed.
    if (call.call == OsCall::kWriteAt) {
      length += done ? call.count : (partial_kept ? call.count / 2 : 0);
    }
  }
  bool cannot_start = f.start_from <= k && k <= f.start_to;
  if (created && cannot_start && !persistent && !unknown) return std::nullopt;
  if (emptied || (!before && opened)) return good.substr(0, length);  // emptied or created
  return before;
}

// The failures reported so far by the running test.
int Failures() {
  return ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
}

constexpr int kMaxFailingCases = 5;

// Records the calls of a good run from the prepared state.
void RecordGoodRun(Fixture& f) {
  TempFolder good_folder;
  Prepare(good_folder, f.collection);
  f.old_files = ReadOldFiles(good_folder.path());
  {
    FaultLayer recorder;
    ScopedOsLayer scoped(recorder);
    ASSERT_EQ(f.salvage ? SalvageFolder(good_folder.path()) : ConvertFolder(good_folder.path()),
              "");
    f.good_log = recorder.log();
  }
  f.good = ReadNewFiles(good_folder.path());
  ASSERT_EQ(f.good, GoodRunFiles(f.salvage ? SmallCollection() : f.collection));
  for (std::size_t i = 0; i < f.good_log.size(); ++i) {
    const CallRecord& call = f.good_log[i];
    auto k = static_cast<std::int64_t>(i) + 1;
    if (f.start_from == 0 && call.call == OsCall::kOpen && call.mode == OpenMode::kNew) {
      f.start_from = k;
    }
    if (f.start_from != 0 && call.call == OsCall::kReadAt) break;
    if (f.start_from != 0) f.start_to = k;
  }
  ASSERT_GT(f.start_from, 0);
  for (const char* ext : {".ndx", ".alb", ".sng"}) f.old_names.insert(std::string("music") + ext);
  for (const char* ext : {".dx", ".cd", ".sg"}) f.new_names.insert(std::string("music") + ext);
}

// Runs the conversion of a prepared folder under layer; the I/O error code
// it ends with, 0 for a good run, -1 for another error.
int RunUnder(FaultLayer& layer, const std::string& folder, std::string* message,
             bool salvage = false) {
  ScopedOsLayer scoped(layer);
  FileSet files;
  LeaveOutPolicy policy(nullptr);
  try {
    ConversionRun(files, folder, "music.alb", nullptr, nullptr, salvage ? &policy : nullptr);
  } catch (const EInOutError& e) {
    *message = e.Message();
    return e.Code();
  } catch (const Exception& e) {
    *message = "an error that is not an I/O error: " + e.Message();
    return -1;
  }
  return 0;
}

// The sweep runs in shards that CTest runs side by side: shard s fails the
// calls k with k % kShards == s, so that each shard meets calls of every
// part of the run.
constexpr int kShards = 8;

// One shard of the sweep over the conversion, or over the salvage of a
// damaged collection, which keeps the same promises.
void SweepShard(int shard, bool salvage) {
  Fixture f(salvage);
  ASSERT_NO_FATAL_FAILURE(RecordGoodRun(f));
  const auto convert_folder = [&](const std::string& folder) {
    return salvage ? SalvageFolder(folder) : ConvertFolder(folder);
  };
  const auto count = static_cast<std::int64_t>(f.good_log.size());

  int cases = 0, runs = 0, failing_cases = 0;
  for (std::int64_t k = 1; k <= count; ++k) {
    if (k % kShards != shard) continue;
    const CallRecord& target = f.good_log[static_cast<std::size_t>(k - 1)];
    for (const FaultKind& kind : kFaultKinds) {
      if (kind.fault == kShortTransfer && !IsTransfer(target.call)) continue;
      // A read past the end of its file is short in the good run already.
      if (kind.fault == kShortTransfer && target.done < target.count) continue;
      ++cases;
      for (bool persistent : {false, true}) {
        ++runs;
        std::string what = "call " + std::to_string(k) + " of " + std::to_string(count) + " (" +
                           OsCallName(target.call) + " " + Leaf(target.path) + ") " + kind.name +
                           (persistent ? ", persistent" : ", once");
        SCOPED_TRACE(what);
        int failures_before = Failures();
        TempFolder folder;
        Prepare(folder, f.collection);
        FaultLayer layer;
        layer.Arm(k, kind.fault, persistent);
        std::string message;
        int code = RunUnder(layer, folder.path(), &message, salvage);
        std::int32_t expected = ExpectedCode(target, kind);
        EXPECT_EQ(code, expected);
        EXPECT_EQ(message, expected == 0 ? "" : IoErrorMessage(expected));

        EXPECT_EQ(ReadOldFiles(folder.path()), f.old_files);
        NewFiles got = ReadNewFiles(folder.path());
        if (expected == 0) {
          EXPECT_EQ(got, f.good);
        } else {
          EXPECT_EQ(
              FileIfAny(folder.File("music.dx")),
              ExpectedNewFile(f, "music.dx", f.good.index, kStaleIndex, k, false, persistent));
          EXPECT_EQ(
              FileIfAny(folder.File("music.cd")),
              ExpectedNewFile(f, "music.cd", f.good.albums, std::nullopt, k, false, persistent));
          EXPECT_EQ(
              FileIfAny(folder.File("music.sg")),
              ExpectedNewFile(f, "music.sg", f.good.songs, std::nullopt, k, false, persistent));
        }
        EXPECT_TRUE(layer.open_handles().empty()) << layer.open_handles().size();
        for (const CallRecord& call : layer.log()) {
          bool changes = call.call == OsCall::kWriteAt || call.call == OsCall::kTruncate ||
                         call.call == OsCall::kRemove ||
                         (call.call == OsCall::kOpen && call.created);
          if (!changes) continue;
          EXPECT_EQ(f.new_names.count(Leaf(call.path)), 1u)
              << OsCallName(call.call) << " on " << call.path;
        }

        // Nothing is left open or locked: the next run converts at once.
        EXPECT_EQ(convert_folder(folder.path()), "");
        EXPECT_EQ(ReadNewFiles(folder.path()), f.good);
        EXPECT_EQ(ReadOldFiles(folder.path()), f.old_files);
        if (Failures() != failures_before && ++failing_cases == kMaxFailingCases) {
          ADD_FAILURE() << "stopping the sweep after " << kMaxFailingCases << " failing cases";
          return;
        }
      }
    }
  }
  std::cout << (salvage ? "salvage " : "") << "fault sweep, shard " << shard << " of " << kShards
            << ": " << count << " calls, " << cases << " (call, fault) cases, " << runs
            << " runs\n";
  EXPECT_GT(cases, 0) << "a shard with no call to fail";
  ::testing::Test::RecordProperty("calls", static_cast<int>(count));
  ::testing::Test::RecordProperty("cases", cases);
  ::testing::Test::RecordProperty("runs", runs);
}

class FaultSweepShard : public ::testing::TestWithParam<int> {};

TEST_P(FaultSweepShard, EveryCallFailingInTurnKeepsEveryPromise) { SweepShard(GetParam(), false); }

class SalvageFaultSweepShard : public ::testing::TestWithParam<int> {};

TEST_P(SalvageFaultSweepShard, EveryCallFailingInTurnKeepsEveryPromise) {
  SweepShard(GetParam(), true);
}

std::string ShardName(const ::testing::TestParamInfo<int>& info) {
  return "Shard" + std::to_string(info.param);
}
INSTANTIATE_TEST_SUITE_P(Shards, FaultSweepShard, ::testing::Range(0, kShards), ShardName);
INSTANTIATE_TEST_SUITE_P(Shards, SalvageFaultSweepShard, ::testing::Range(0, kShards), ShardName);

// "klaar" means on the device: each new file is flushed just before it is
// closed, and their folder after the last one, through the handle held
// since the start, closed last; the old files are never flushed.
TEST(FaultSweepTest, AGoodRunFlushesEachNewFileBeforeItClosesThenTheFolder) {
  Fixture f;
  ASSERT_NO_FATAL_FAILURE(RecordGoodRun(f));
  std::vector<std::string> tail;  // the calls from the first flush on
  bool flushing = false;
  for (const CallRecord& call : f.good_log) {
    flushing = flushing || call.call == OsCall::kSync;
    if (flushing) tail.push_back(std::string(OsCallName(call.call)) + " " + Leaf(call.path));
  }
  EXPECT_EQ(tail, (std::vector<std::string>{"Sync music.dx", "Close music.dx", "Sync music.cd",
                                            "Close music.cd", "Sync music.sg", "Close music.sg",
                                            "SyncFolder music.dx", "Close ."}));
  for (const CallRecord& call : f.good_log) {
    if (call.call == OsCall::kSync) {
      EXPECT_EQ(f.old_names.count(Leaf(call.path)), 0u) << call.path;
    }
  }
}

// Through whichever layer the platform has, a song costs three calls (read,
// the count for its append, write) and an album nine; the rest is the run's.
TEST(FaultSweepTest, ASongCostsThreeCallsAndAnAlbumNine) {
  auto calls = [](int albums, int songs_per_album) {
    TempFolder folder;
    LargerCollection(albums, songs_per_album).Write(folder.path());
    FaultLayer recorder;
    ScopedOsLayer scoped(recorder);
    EXPECT_EQ(ConvertFolder(folder.path()), "");
    return recorder.calls();
  };
  // The last album has no songs: 3 albums of 4 songs have 8 songs, and so on.
  const std::int64_t base = calls(3, 4);
  EXPECT_EQ(calls(3, 5) - base, 3 * 2) << "two more songs";
  EXPECT_EQ(calls(4, 4) - base, 9 + 3 * 4) << "one more album, of four songs";
}

// A salvage of an undamaged collection makes the conversion's calls, in the
// same order, and two more before the new files are created: the counts of
// the old album and song files that it measures a record's numbers against.
TEST(FaultSweepTest, ASalvageOfAnUndamagedCollectionMakesTheConversionsCallsAndTwoCounts) {
  for (auto [albums, songs] : {std::pair{3, 4}, {40, 12}}) {
    TempFolder a, b;
    LargerCollection(albums, songs).Write(a.path());
    LargerCollection(albums, songs).Write(b.path());
    FaultLayer conversion, salvage;
    {
      ScopedOsLayer scoped(conversion);
      ASSERT_EQ(ConvertFolder(a.path()), "");
    }
    {
      ScopedOsLayer scoped(salvage);
      ASSERT_EQ(SalvageFolder(b.path()), "");
    }
    EXPECT_EQ(ReadNewFiles(a.path()), ReadNewFiles(b.path()));
    auto describe = [](const std::vector<CallRecord>& log) {
      std::vector<std::string> calls;
      calls.reserve(log.size());
      for (const CallRecord& call : log) {
        calls.push_back(std::string(OsCallName(call.call)) + " " + Leaf(call.path) + " " +
                        std::to_string(call.offset) + " " + std::to_string(call.count));
      }
      return calls;
    };
    std::vector<std::string> want = describe(conversion.log());
    std::vector<std::string> got = describe(salvage.log());
    // The two counts come after the old index's, before the first new file.
    auto first_new = std::find_if(want.begin(), want.end(), [](const std::string& call) {
      return call.rfind("Open music.dx", 0) == 0;
    });
    ASSERT_NE(first_new, want.end());
    std::vector<std::string> counts = {"Size music.alb 0 0", "Size music.sng 0 0"};
    want.insert(first_new, counts.begin(), counts.end());
    EXPECT_EQ(got, want) << albums << " albums of " << songs << " songs";
  }
}

// A short write is cut back with a Size and a Truncate that the good run
// never makes; each failing in turn leaves the write's own failure, 101, and
// at worst the partial record.
TEST(FaultSweepTest, CutBackAfterAShortWriteFailingKeepsTheWritesCode) {
  Fixture f;
  ASSERT_NO_FATAL_FAILURE(RecordGoodRun(f));
  int runs = 0;
  for (std::size_t i = 0; i < f.good_log.size(); ++i) {
    const CallRecord& write = f.good_log[i];
    if (write.call != OsCall::kWriteAt) continue;
    auto k = static_cast<std::int64_t>(i) + 1;
    std::string leaf = Leaf(write.path);
    for (std::int64_t after : {1, 2}) {  // the cut's Size, then its Truncate
      for (std::int32_t fault : {io::kDeviceError, io::kGeneralFailure}) {
        SCOPED_TRACE("short write at call " + std::to_string(k) + " (" + leaf + "), call " +
                     std::to_string(k + after) + " of the cut failing with " +
                     std::to_string(fault));
        ++runs;
        TempFolder folder;
        Prepare(folder, f.collection);
        FaultLayer layer;
        layer.Arm(k, kShortTransfer, false);
        layer.Arm(k + after, fault, false);
        std::string message;
        EXPECT_EQ(RunUnder(layer, folder.path(), &message), 101) << message;
        ASSERT_GE(layer.log().size(), static_cast<std::size_t>(k + after));
        EXPECT_EQ(layer.log()[static_cast<std::size_t>(k + after - 1)].call,
                  after == 1 ? OsCall::kSize : OsCall::kTruncate);
        const bool kept = true;  // the partial record stays when its cut fails
        const std::string& good = leaf == "music.dx"   ? f.good.index
                                  : leaf == "music.cd" ? f.good.albums
                                                       : f.good.songs;
        std::optional<std::string> before =
            leaf == "music.dx" ? std::optional<std::string>(kStaleIndex) : std::nullopt;
        EXPECT_EQ(FileIfAny(folder.File(leaf)),
                  ExpectedNewFile(f, leaf, good, before, k, kept, false));
        EXPECT_EQ(ReadOldFiles(folder.path()), f.old_files);
        EXPECT_TRUE(layer.open_handles().empty());
        EXPECT_EQ(ConvertFolder(folder.path()), "");
        EXPECT_EQ(ReadNewFiles(folder.path()), f.good);
      }
    }
  }
  EXPECT_GT(runs, 0);
}

}  // namespace
}  // namespace zelvo::testing
