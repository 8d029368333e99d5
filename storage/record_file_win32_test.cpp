// Record files on Windows: the codes that Windows itself gives, passed on as
// they are, with real files (under Wine on the build machine); what every
// platform does alike is in record_file_test.cpp.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "storage/errors.h"
#include "storage/record_file.h"
#include "storage/record_file_test.h"
#include "testing/collection.h"
#include "testing/process.h"

namespace zelvo {

std::vector<OpenFailureCase> PlatformOpenFailures(const testing::TempFolder&) {
  return {
      {"gone\\missing.ndx", io::kPathNotFound, "Invalid filename"},  // divided at a backslash
      {"nul", io::kAccessDenied, "File access denied"},  // a device, in any folder
  };
}

namespace {

using testing::TempFolder;
using testing::WriteFileBytes;

// Windows' own name of a file in a test folder: backslashes throughout.
std::string Native(std::string path) {
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

// Whether Windows refuses to open a read-only file for writing here: Wine
// run by root opens it, which Windows never does.
bool ReadOnlyMarkBinds(const std::string& path) {
  HANDLE handle = ::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return true;
  ::CloseHandle(handle);
  return false;
}

TEST(RecordFileWin32, OpenFailuresAreWindowsCodes) {
  TempFolder folder;
  WriteFileBytes(folder.File("plain.ndx"), std::string(25, 'p'));
  WriteFileBytes(folder.File("locked.ndx"), std::string(25, 'l'));
  ASSERT_TRUE(::SetFileAttributesA(folder.File("locked.ndx").c_str(), FILE_ATTRIBUTE_READONLY));
  const bool mark_binds = ReadOnlyMarkBinds(folder.File("locked.ndx"));
  ASSERT_TRUE(::CreateDirectoryA(folder.File("folder.ndx").c_str(), nullptr));
  struct Case {
    std::string name;
    std::int32_t code;
    OpenRefusal why;
  } cases[] = {
      {folder.File("missing.ndx"), io::kFileNotFound, OpenRefusal::kNone},
      {Native(folder.File("missing.ndx")), io::kFileNotFound, OpenRefusal::kNone},
      {folder.File("gone/missing.ndx"), io::kPathNotFound, OpenRefusal::kNone},
      {folder.File("folder.ndx"), io::kAccessDenied, OpenRefusal::kNotRegular},
      {folder.File("locked.ndx"), io::kAccessDenied, OpenRefusal::kReadOnlyMark},
      // A device name opens a device, in any folder: no file on a disk.
      {"NUL", io::kAccessDenied, OpenRefusal::kNotRegular},
      {folder.File("nul"), io::kAccessDenied, OpenRefusal::kNotRegular},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.name == folder.File("locked.ndx") && !mark_binds) {
      std::cout << "not tried: the read-only mark, which Wine run by root does not keep\n";
      continue;
    }
    for (bool create : {false, true}) {
      if (create && c.code == io::kFileNotFound) continue;  // a new file is made there
      RecordFile file;
      AssignName(file, c.name);
      if (create) {
        CreateEmpty(file, kSize);
      } else {
        OpenExisting(file, kSize);
      }
      EXPECT_EQ(TakeCode(), c.code) << (create ? "CreateEmpty" : "OpenExisting");
      EXPECT_EQ(file.state(), RecordFile::State::kClosed);
      if (c.why != OpenRefusal::kNone) {
        EXPECT_EQ(file.refusal(), c.why);
      }
    }
  }
  EXPECT_EQ(testing::ReadFileBytes(folder.File("locked.ndx")), std::string(25, 'l'));
  // Other devices are refused as devices, or fail to open with the system's
  // own code (a console without one, a serial port that is not there); none
  // becomes a file.
  for (const char* device : {"CON", "COM1", "AUX"}) {
    RecordFile file;
    AssignName(file, folder.File(device));
    CreateEmpty(file, kSize);
    EXPECT_NE(TakeCode(), 0) << device;
    EXPECT_EQ(file.state(), RecordFile::State::kClosed) << device;
  }
  EXPECT_EQ(IoErrorMessage(io::kFileNotFound), "File not found");
  EXPECT_EQ(IoErrorMessage(io::kPathNotFound), "Invalid filename");
}

// A full disk: the write that does not fit is refused (112) or cut short
// ("Disk full", 101, and cut back), and the file holds whole records only.
TEST(RecordFileWin32, AFullDiskStopsTheWritesAtWholeRecords) {
  const char* disk = std::getenv("ZELVO_SMALL_DISK");
  if (disk == nullptr) {
    GTEST_SKIP() << "no small disk here: scripts/test-windows.sh mounts one when root may make "
                    "a mount namespace";
  }
  const std::string path = std::string(disk) + "\\music.sg";
  RecordFile file;
  AssignName(file, path);
  CreateEmpty(file, 139);
  ASSERT_EQ(TakeCode(), 0);
  const std::string record(139, 's');
  std::int32_t code = 0;
  for (int written = 0; code == 0 && written < 10000; ++written) {
    SeekRecord(file, RecordCount(file));
    WriteRecord(file, record.data());
    code = TakeCode();
  }
  EXPECT_TRUE(code == io::kDiskFull || code == io::kShortWrite) << code;
  std::int32_t whole = RecordCount(file);
  CloseRecordFile(file);
  EXPECT_EQ(TakeCode(), 0);
  WIN32_FILE_ATTRIBUTE_DATA about;
  ASSERT_TRUE(::GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &about));
  EXPECT_EQ(about.nFileSizeLow, static_cast<DWORD>(whole) * 139);
  EXPECT_GT(whole, 0);
  ::DeleteFileA(path.c_str());
}

#ifndef ZELVO_HOLD_FILE_EXE
#error "ZELVO_HOLD_FILE_EXE must name the program that holds a file open"
#endif

// A file that another process holds as the conversion holds its files.
TEST(RecordFileWin32, AFileHeldByAnotherProcessIsRefusedWith32) {
  TempFolder folder;
  const std::string path = folder.File("music.ndx");
  WriteFileBytes(path, std::string(110, 'i'));
  std::string command = "\"" + testing::BuiltProgram(ZELVO_HOLD_FILE_EXE) + "\" \"" + path + "\"";
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION holder{};
  ASSERT_TRUE(::CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                               nullptr, &startup, &holder));
  for (int waited = 0; waited < 300 && !testing::FileExists(path + ".held"); ++waited) {
    ::Sleep(20);
  }
  ASSERT_TRUE(testing::FileExists(path + ".held")) << "the holder did not start";
  for (bool create : {false, true}) {
    RecordFile file;
    AssignName(file, path);
    if (create) {
      CreateEmpty(file, 110);
    } else {
      OpenExisting(file, 110);
    }
    EXPECT_EQ(TakeCode(), io::kSharingViolation);
    EXPECT_EQ(IoErrorMessage(io::kSharingViolation), "I/O error 32");
    EXPECT_EQ(file.refusal(), OpenRefusal::kHeldElsewhere);
  }
  WriteFileBytes(path + ".release", "");
  ::WaitForSingleObject(holder.hProcess, 30000);
  ::CloseHandle(holder.hThread);
  ::CloseHandle(holder.hProcess);
  EXPECT_EQ(testing::ReadFileBytes(path), std::string(110, 'i'));  // not emptied
  RecordFile file;
  AssignName(file, path);
  OpenExisting(file, 110);
  EXPECT_EQ(TakeCode(), 0);
}

}  // namespace
}  // namespace zelvo
