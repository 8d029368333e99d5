// Record files as every platform has them: the codes of the failures that
// each platform makes alike, the records counted, read, written and
// truncated, the pending code, and the lock that a second handle meets.
// What only one platform has, and its own codes, is in
// record_file_posix_test.cpp and record_file_win32_test.cpp.
#include "storage/record_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "storage/errors.h"
#include "storage/record_file_test.h"
#include "testing/collection.h"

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

}  // namespace
}  // namespace zelvo
