#include "storage/record_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "storage/errors.h"
#include "testing/collection.h"

namespace zelvo {
namespace {

using testing::FileExists;
using testing::ReadFileBytes;
using testing::TempFolder;
using testing::WriteFileBytes;

constexpr std::uint32_t kSize = 10;

// The code that the last operation left pending; clears it.
std::int32_t TakeCode() {
  try {
    CheckIo();
    return 0;
  } catch (const EInOutError& e) {
    EXPECT_EQ(PendingIoError, 0);
    return e.Code();
  }
}

class RecordFileTest : public ::testing::Test {
 protected:
  void SetUp() override { PendingIoError = 0; }
  RecordFile Named(const std::string& leaf) {
    RecordFile file;
    AssignName(file, folder_.File(leaf));
    return file;
  }
  TempFolder folder_;
};

TEST_F(RecordFileTest, OpenFailuresMapToTheirCodes) {
  WriteFileBytes(folder_.File("plain"), "x");
  ::mkdir(folder_.File("folder").c_str(), 0755);
  struct Case {
    std::string name;
    std::int32_t code;
    const char* message;
  } cases[] = {
      {"missing.ndx", io::kFileNotFound, "File not found"},
      {"nofolder/missing.ndx", io::kPathNotFound, "Invalid filename"},
      {"plain/below", io::kPathNotFound, "Invalid filename"},  // ENOTDIR
      {"folder", io::kAccessDenied, "File access denied"},    // EISDIR
      {std::string(300, 'n'), io::kNameTooLong, "I/O error 206"},
  };
  for (const Case& c : cases) {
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

TEST_F(RecordFileTest, ReadOnlyMarkRefusesOpenAndCreateEvenForRoot) {
  std::string path = folder_.File("locked.ndx");
  WriteFileBytes(path, std::string(25, 'a'));
  ::chmod(path.c_str(), 0444);
  RecordFile file = Named("locked.ndx");
  OpenExisting(file, kSize);
  EXPECT_EQ(TakeCode(), io::kAccessDenied);
  CreateEmpty(file, kSize);
  EXPECT_EQ(TakeCode(), io::kAccessDenied);
  EXPECT_EQ(ReadFileBytes(path), std::string(25, 'a'));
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
  CloseRecordFile(file);
  EXPECT_EQ(TakeCode(), 0);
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

TEST_F(RecordFileTest, HandleOfAnotherProcessIsRefused) {
  std::string path = folder_.File("other");
  WriteFileBytes(path, std::string(30, 'o'));
  int ready[2], done[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(done), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    RecordFile held;
    AssignName(held, path);
    OpenExisting(held, kSize);
    char c = PendingIoError == 0 ? 'y' : 'n';
    (void)!::write(ready[1], &c, 1);
    (void)!::read(done[0], &c, 1);
    ::_exit(0);
  }
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, 'y');
  RecordFile file = Named("other");
  OpenExisting(file, kSize);
  EXPECT_EQ(TakeCode(), io::kSharingViolation);
  CreateEmpty(file, kSize);
  EXPECT_EQ(TakeCode(), io::kSharingViolation);
  EXPECT_EQ(ReadFileBytes(path), std::string(30, 'o'));
  (void)!::write(done[1], &c, 1);
  ::waitpid(child, nullptr, 0);
  OpenExisting(file, kSize);
  EXPECT_EQ(TakeCode(), 0);
}

TEST_F(RecordFileTest, NameDifferingInCaseOnlyIsFoundWhenUnique) {
  WriteFileBytes(folder_.File("MUSIC.NDX"), std::string(10, 'm'));
  RecordFile file = Named("music.ndx");
  OpenExisting(file, kSize);
  EXPECT_EQ(TakeCode(), 0);
  EXPECT_EQ(RecordCount(file), 1);
  CloseRecordFile(file);

  WriteFileBytes(folder_.File("Music.ndx"), std::string(20, 'm'));  // now ambiguous
  OpenExisting(file, kSize);
  EXPECT_EQ(TakeCode(), io::kFileNotFound);

  WriteFileBytes(folder_.File("music.ndx"), std::string(30, 'm'));  // exact name wins
  OpenExisting(file, kSize);
  EXPECT_EQ(TakeCode(), 0);
  EXPECT_EQ(RecordCount(file), 3);

  RecordFile created = Named("NEW.DX");
  CreateEmpty(created, kSize);  // new files keep the name as given
  EXPECT_EQ(TakeCode(), 0);
  EXPECT_TRUE(FileExists(folder_.File("NEW.DX")));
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
