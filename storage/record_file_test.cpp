// Record files as every platform has them: the codes of the failures that
// each platform makes alike, the records counted, read, written and
// truncated, the pending code, and the lock that a second handle meets.
// What only one platform has, and its own codes, is in
// record_file_posix_test.cpp and record_file_win32_test.cpp.
#include "storage/record_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "storage/errors.h"
#include "storage/record_file_test.h"
#include "testing/collection.h"
#include "testing/fault_layer.h"

namespace zelvo {

std::int32_t TakeCode() {
  try {
    CheckIo();
    return 0;
  } catch (const EInOutError& e) {
    EXPECT_EQ(PendingIoError, 0);
    return e.Code();
  }
}

namespace {

using testing::FileExists;
using testing::ReadFileBytes;
using testing::WriteFileBytes;

TEST_F(RecordFileTest, OpenFailuresMapToTheirCodes) {
  std::filesystem::create_directory(folder_.File("folder"));
  std::vector<OpenFailureCase> cases = {
      {"missing.ndx", io::kFileNotFound, "File not found"},
      {"nofolder/missing.ndx", io::kPathNotFound, "Invalid filename"},
      {"folder", io::kAccessDenied, "File access denied"},
  };
  for (OpenFailureCase& c : PlatformOpenFailures(folder_)) cases.push_back(std::move(c));
  for (const OpenFailureCase& c : cases) {
    RecordFile file = Named(c.name);
    OpenExisting(file, kSize);
    try {
      CheckIo();
      ADD_FAILURE() << c.name << " opened";
    } catch (const EInOutError& e) {
      EXPECT_EQ(e.Code(), c.code) << c.name;
      EXPECT_STREQ(e.what(), c.message) << c.name;
    }
    EXPECT_EQ(file.state(), RecordFile::State::kClosed) << c.name;
  }
}

TEST_F(RecordFileTest, CountsWholeRecordsAndReadsBeyondTheEndFail) {
  WriteFileBytes(folder_.File("f"), std::string(25, 'r'));  // 2.5 records
  RecordFile file = Named("f");
  OpenExisting(file, kSize);
  EXPECT_EQ(TakeCode(), 0);
  EXPECT_EQ(RecordCount(file), 2);
  char buffer[kSize];
  SeekRecord(file, 1);
  ReadRecord(file, buffer);
  EXPECT_EQ(TakeCode(), 0);
  EXPECT_EQ(file.position(), 20);
  SeekRecord(file, 2);
  ReadRecord(file, buffer);
  EXPECT_EQ(TakeCode(), io::kReadBeyondEnd);
  EXPECT_EQ(file.state(), RecordFile::State::kOpen);
  SeekRecord(file, 1000);  // beyond the end is accepted ...
  EXPECT_EQ(TakeCode(), 0);
  ReadRecord(file, buffer);  // ... only the read fails
  EXPECT_EQ(TakeCode(), io::kReadBeyondEnd);
  SeekRecord(file, -1);
  EXPECT_EQ(TakeCode(), io::kNegativeSeek);
  SeekRecord(file, 2147483647);  // far, but no wrap into a negative offset
  EXPECT_EQ(TakeCode(), 0);
  CloseRecordFile(file);
  EXPECT_EQ(TakeCode(), 0);
}

TEST_F(RecordFileTest, CreateEmptyTruncatesAndAppendsGrowTheCount) {
  WriteFileBytes(folder_.File("new"), std::string(100, 'o'));
  RecordFile file = Named("new");
  CreateEmpty(file, kSize);
  EXPECT_EQ(TakeCode(), 0);
  EXPECT_EQ(RecordCount(file), 0);
  char buffer[kSize];
  ReadRecord(file, buffer);
  EXPECT_EQ(TakeCode(), io::kReadBeyondEnd);  // empty file
  for (char c : std::string("abc")) {
    std::memset(buffer, c, kSize);
    SeekRecord(file, RecordCount(file));
    WriteRecord(file, buffer);
    EXPECT_EQ(TakeCode(), 0);
  }
  EXPECT_EQ(RecordCount(file), 3);
  FlushRecordFile(file);
  EXPECT_EQ(TakeCode(), 0);
  CloseRecordFile(file);
  EXPECT_EQ(TakeCode(), 0);
  CloseRecordFile(file);  // closed already
  EXPECT_EQ(TakeCode(), io::kNotOpen);
  EXPECT_EQ(ReadFileBytes(folder_.File("new")),
            std::string(10, 'a') + std::string(10, 'b') + std::string(10, 'c'));
}

TEST_F(RecordFileTest, OperationsOnUnnamedAndClosedVariables) {
  RecordFile unnamed;
  OpenExisting(unnamed, kSize);
  EXPECT_EQ(TakeCode(), io::kNotNamed);
  CreateEmpty(unnamed, kSize);
  EXPECT_EQ(TakeCode(), io::kNotNamed);
  EXPECT_EQ(unnamed.state(), RecordFile::State::kUnnamed);

  RecordFile closed = Named("whatever");
  char buffer[kSize] = {};
  SeekRecord(closed, 0);
  EXPECT_EQ(TakeCode(), io::kNotOpen);
  ReadRecord(closed, buffer);
  EXPECT_EQ(TakeCode(), io::kNotOpen);
  EXPECT_EQ(RecordCount(closed), -1);
  EXPECT_EQ(TakeCode(), io::kNotOpen);
  CloseRecordFile(closed);
  EXPECT_EQ(TakeCode(), io::kNotOpen);
  WriteRecord(closed, buffer);
  try {
    CheckIo();
    ADD_FAILURE();
  } catch (const EInOutError& e) {
    EXPECT_EQ(e.Code(), 5);
    EXPECT_STREQ(e.what(), "File access denied");
  }
  EXPECT_FALSE(FileExists(folder_.File("whatever")));
}

TEST_F(RecordFileTest, PendingCodeStaysUntilChecked) {
  RecordFile closed = Named("x");
  SeekRecord(closed, 0);
  EXPECT_EQ(PendingIoError, 103);
  WriteFileBytes(folder_.File("ok"), "");
  RecordFile good = Named("ok");
  OpenExisting(good, kSize);  // success leaves the earlier code alone
  EXPECT_EQ(PendingIoError, 103);
  EXPECT_EQ(TakeCode(), io::kNotOpen);
  EXPECT_NO_THROW(CheckIo());
}

TEST_F(RecordFileTest, SecondHandleOfThisProcessIsRefusedAndNotEmptied) {
  WriteFileBytes(folder_.File("held"), std::string(30, 'h'));
  RecordFile first = Named("held");
  OpenExisting(first, kSize);
  ASSERT_EQ(TakeCode(), 0);
  RecordFile second = Named("held");
  OpenExisting(second, kSize);
  EXPECT_EQ(TakeCode(), io::kSharingViolation);
  CreateEmpty(second, kSize);
  EXPECT_EQ(TakeCode(), io::kSharingViolation);
  EXPECT_EQ(second.state(), RecordFile::State::kClosed);
  EXPECT_EQ(ReadFileBytes(folder_.File("held")), std::string(30, 'h'));
  CloseRecordFile(first);
  ASSERT_EQ(TakeCode(), 0);
  OpenExisting(second, kSize);  // free again once the first is closed
  EXPECT_EQ(TakeCode(), 0);
}

TEST_F(RecordFileTest, ReopeningAnOpenVariableClosesItFirst) {
  WriteFileBytes(folder_.File("a"), std::string(10, 'a'));
  RecordFile file = Named("a");
  OpenExisting(file, kSize);
  OpenExisting(file, kSize);  // would conflict with its own lock otherwise
  EXPECT_EQ(TakeCode(), 0);
  AssignName(file, folder_.File("a"));  // naming an open variable releases it
  EXPECT_EQ(file.state(), RecordFile::State::kClosed);
  RecordFile other = Named("a");
  OpenExisting(other, kSize);
  EXPECT_EQ(TakeCode(), 0);
}

// A run of records read from one file and appended to another, made by
// ReadAndAppendRecords or by the single operations with CheckIo after each.
struct RecordRunOutcome {
  bool appended_all = false;  // no failure stopped it
  bool at_read = false;       // the failure was the read's (seek or read)
  std::int32_t done = 0;      // records appended
  std::int32_t code = 0;      // the failure's code
  std::string failed_file;    // the file its error names
  std::string from_bytes, to_bytes;
  std::int64_t from_position = 0, to_position = 0;
  std::int32_t count_after = 0;  // RecordCount of the file appended to, after
  std::vector<std::string> calls;

  bool operator==(const RecordRunOutcome&) const = default;
};

std::ostream& operator<<(std::ostream& out, const RecordRunOutcome& o) {
  out << (o.appended_all ? "all"
          : o.at_read    ? "read failed"
                         : "append failed")
      << " done " << o.done << " code " << o.code << " at " << o.failed_file << " positions "
      << o.from_position << "/" << o.to_position << " count " << o.count_after << " to "
      << o.to_bytes.size() << " bytes, calls:";
  for (const std::string& call : o.calls) out << " " << call;
  return out;
}

// The records read are 10 bytes, those appended 14: the record read, then
// "+" and the record's first three bytes.
constexpr std::uint32_t kAppendedSize = 14;

struct RecordRunCase {
  const char* name;
  std::string to_start;  // what the file appended to holds at first
  std::int32_t first, count;
};

class RecordRunTest : public RecordFileTest {
 protected:
  // Runs c from fresh files, with fault (a code or kShortTransfer) at call
  // fault_at of the run (0: none) when layer is given.
  RecordRunOutcome Run(const RecordRunCase& c, bool single, testing::FaultLayer* layer,
                       std::int64_t fault_at, std::int32_t fault) {
    std::string from_start;
    for (char r = '0'; r < '6'; ++r) from_start += std::string(kSize, r);  // six records
    WriteFileBytes(folder_.File("from"), from_start);
    WriteFileBytes(folder_.File("to"), c.to_start);
    RecordFile from = Named("from");
    RecordFile to = Named("to");
    OpenExisting(from, kSize);
    OpenExisting(to, kAppendedSize);
    EXPECT_EQ(TakeCode(), 0);
    EXPECT_EQ(RecordCount(to), static_cast<std::int32_t>(c.to_start.size() / kAppendedSize));
    RecordRunOutcome o;
    char in[kSize];
    char out[kAppendedSize];
    auto convert = [&] {
      std::memcpy(out, in, kSize);
      out[kSize] = '+';
      std::memcpy(out + kSize + 1, in, 3);
    };
    std::optional<ScopedOsLayer> use;
    if (layer != nullptr) {
      use.emplace(*layer);
      if (fault_at != 0) layer->Arm(fault_at, fault, false);
    }
    if (single) {
      o.appended_all = true;
      for (std::int32_t k = 0; k < c.count && o.appended_all; ++k) {
        SeekRecord(from, c.first + k);
        if (PendingIoError == 0) ReadRecord(from, in);
        if (PendingIoError != 0) {
          o.appended_all = false;
          o.at_read = true;
          break;
        }
        convert();
        const std::int32_t end = RecordCount(to);
        if (PendingIoError == 0) SeekRecord(to, end);
        if (PendingIoError == 0) WriteRecord(to, out);
        if (PendingIoError != 0) {
          o.appended_all = false;
          break;
        }
        ++o.done;
      }
    } else {
      switch (ReadAndAppendRecords(from, c.first, c.count, in, to, out, convert, &o.done)) {
        case RecordRunStop::kDone: o.appended_all = true; break;
        case RecordRunStop::kRead: o.at_read = true; break;
        case RecordRunStop::kAppend: break;
        case RecordRunStop::kNotTaken: ADD_FAILURE() << c.name << ": not taken"; break;
      }
    }
    if (layer != nullptr) {
      for (const testing::CallRecord& call : layer->log()) {
        o.calls.push_back(std::string(testing::OsCallName(call.call)) + "@" +
                          std::to_string(call.offset) + ":" + std::to_string(call.done) + "=" +
                          std::to_string(call.result));
      }
      use.reset();
    }
    if (std::optional<EInOutError> e = TakeIoError()) {
      o.code = e->Code();
      o.failed_file = std::filesystem::path(e->Source().name).filename().string();
    }
    o.from_position = from.position();
    o.to_position = to.position();
    o.count_after = RecordCount(to);
    EXPECT_EQ(TakeCode(), 0);
    CloseRecordFile(from);
    CloseRecordFile(to);
    EXPECT_EQ(TakeCode(), 0);
    o.from_bytes = ReadFileBytes(folder_.File("from"));
    o.to_bytes = ReadFileBytes(folder_.File("to"));
    return o;
  }
};

TEST_F(RecordRunTest, ARunMakesTheCallsAndTheFailuresOfTheSingleOperations) {
  const std::string two(std::size_t{2} * kAppendedSize, 'o');
  const std::vector<RecordRunCase> cases = {
      {"all into an empty file", "", 0, 6},
      {"from the middle, after whole records", two, 2, 3},
      {"after a partial record, which the first append covers", two + "part", 1, 2},
      {"past the end of the file read", two, 4, 4},
      {"a single record", "", 5, 1},
  };
  for (const RecordRunCase& c : cases) {
    // The platform's own layer, then a layer that records the calls.
    EXPECT_EQ(Run(c, false, nullptr, 0, 0), Run(c, true, nullptr, 0, 0)) << c.name;
    testing::FaultLayer counter;
    RecordRunOutcome clean = Run(c, true, &counter, 0, 0);
    testing::FaultLayer again;
    EXPECT_EQ(Run(c, false, &again, 0, 0), clean) << c.name;
    // Every call of the run failed in turn, with a code and half done.
    for (std::int64_t k = 1; k <= counter.calls(); ++k) {
      for (std::int32_t fault : {io::kDeviceError, testing::kShortTransfer}) {
        testing::FaultLayer single_layer, run_layer;
        RecordRunOutcome expected = Run(c, true, &single_layer, k, fault);
        EXPECT_EQ(Run(c, false, &run_layer, k, fault), expected)
            << c.name << ", call " << k << " failed with " << fault;
        if (fault != testing::kShortTransfer) {  // a size cannot be short
          EXPECT_FALSE(expected.appended_all) << c.name << ", call " << k;
        }
      }
    }
  }
}

TEST_F(RecordFileTest, ARunThatTheSingleOperationsMustRefuseIsNotTaken) {
  WriteFileBytes(folder_.File("from"), std::string(std::size_t{3} * kSize, 'r'));
  RecordFile from = Named("from");
  RecordFile to = Named("to");
  RecordFile closed = Named("closed");
  CreateEmpty(to, kSize);
  char buffer[kSize];
  std::int32_t done = -1;
  auto nothing = [] {};
  testing::FaultLayer layer;
  {
    ScopedOsLayer use(layer);
    // Not open: the file read from, the file appended to.
    EXPECT_EQ(ReadAndAppendRecords(from, 0, 1, buffer, to, buffer, nothing, &done),
              RecordRunStop::kNotTaken);
    EXPECT_EQ(done, 0);
    EXPECT_EQ(ReadAndAppendRecords(to, 0, 1, buffer, closed, buffer, nothing, &done),
              RecordRunStop::kNotTaken);
    OpenExisting(from, kSize);
    EXPECT_EQ(TakeCode(), 0);
    const std::int64_t opened = layer.calls();
    // A negative first number; numbers past the largest; no record at all.
    EXPECT_EQ(ReadAndAppendRecords(from, -1, 2, buffer, to, buffer, nothing, &done),
              RecordRunStop::kNotTaken);
    EXPECT_EQ(ReadAndAppendRecords(from, 0x7FFFFFFF, 2, buffer, to, buffer, nothing, &done),
              RecordRunStop::kNotTaken);
    EXPECT_EQ(ReadAndAppendRecords(from, 0, 0, buffer, to, buffer, nothing, &done),
              RecordRunStop::kNotTaken);
    EXPECT_EQ(layer.calls(), opened);  // no call made
    EXPECT_EQ(PendingIoError, 0);
    EXPECT_EQ(ReadAndAppendRecords(from, 0x7FFFFFFF, 1, buffer, to, buffer, nothing, &done),
              RecordRunStop::kRead);  // the largest number is read, beyond the end
    EXPECT_EQ(TakeCode(), io::kReadBeyondEnd);
  }
  CloseRecordFile(from);
  CloseRecordFile(to);
  EXPECT_EQ(TakeCode(), 0);
}

}  // namespace
}  // namespace zelvo
