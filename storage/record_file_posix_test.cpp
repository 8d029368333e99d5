// Record files on POSIX: the codes that only POSIX gives, the read-only
// mark as permissions, another process's lock, and names found in any case.
#include "storage/record_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "storage/errors.h"
#include "storage/record_file_test.h"
#include "testing/collection.h"

namespace zelvo {

// Adds two open failures to the table that the shared open test runs through, and tests record
// files against real permissions, a second process, /proc and names that differ in case. Each
// operation leaves its result in PendingIoError, and TakeCode reads and clears it, so one step's
// failure does not reach the next. Where a file must survive a refusal, its bytes are read back
// afterwards.
std::vector<OpenFailureCase> PlatformOpenFailures(const testing::TempFolder& folder) {
  testing::WriteFileBytes(folder.File("plain"), "x");
  return {
      {"plain/below", io::kPathNotFound, "Invalid filename"},  // ENOTDIR
      {std::string(300, 'n'), io::kNameTooLong, "I/O error 206"},
  };
}

namespace {

using testing::FileExists;
using testing::ReadFileBytes;
using testing::WriteFileBytes;

// Root passes the permission checks of open(), so the refusal under root has to come from the mode
// bits themselves. The 25 bytes read back show that CreateEmpty was refused before it truncated.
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

TEST_F(RecordFileTest, HandleOfAnotherProcessIsRefused) {
  std::string path = folder_.File("other");
  WriteFileBytes(path, std::string(30, 'o'));
  // One pipe tells the parent that the child has the file open, the other tells the child to let
  // go; without them the two opens would race.
  int ready[2], done[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(done), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child ends in _exit, so the copied test neither returns into gtest nor runs destructors a
  // second time.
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
  // The child has been waited for, so its lock ended with it and the same variable can now open.
  OpenExisting(file, kSize);
  EXPECT_EQ(TakeCode(), 0);
}

// A file that has no end to seek to, as many of /proc: its size is what the
// file system tells of it, and asking is no failure.
TEST_F(RecordFileTest, AFileWithoutAnEndHasTheSizeItsFileSystemTells) {
  const char* kName = "/proc/self/status";
  const int fd = ::open(kName, O_RDONLY);
  if (fd < 0) GTEST_SKIP() << kName << " cannot be opened here";
  const bool no_end = ::lseek(fd, 0, SEEK_END) < 0 && errno == EINVAL;
  struct stat st;
  const bool stated = ::fstat(fd, &st) == 0;
  ::close(fd);
  if (!no_end || !stated) GTEST_SKIP() << kName << " has an end to seek to here";

  RecordFile file;
  AssignName(file, kName);
  OpenToRead(file, 10);
  ASSERT_EQ(PendingIoError, 0);
  EXPECT_EQ(FileSizeInBytes(file), static_cast<std::int64_t>(st.st_size));
  // Whole records only: a reported size of 0 gives 0 records, 25 would give 2.
  EXPECT_EQ(RecordCount(file), st.st_size / 10);
  EXPECT_EQ(PendingIoError, 0);
  CloseRecordFile(file);
  EXPECT_EQ(PendingIoError, 0);
}

TEST_F(RecordFileTest, NameDifferingInCaseOnlyIsFoundWhenUnique) {
  // Each file has its own length, so the count tells which was opened: 10 bytes give 1 record, 20
  // give 2, 30 give 3.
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

}  // namespace
}  // namespace zelvo
