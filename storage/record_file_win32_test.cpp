// Record files on Windows: the codes that Windows itself gives, passed on as
// they are, with real files (under Wine on the build machine); what every
// platform does alike is in record_file_test.cpp.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "storage/errors.h"
#include "storage/record_file.h"
#include "storage/record_file_test.h"
#include "storage/wide_win32.h"
#include "testing/collection.h"
#include "testing/process.h"
#include "testing/process_win32.h"

namespace zelvo {

std::vector<OpenFailureCase> PlatformOpenFailures(const testing::TempFolder&) {
  return {
      {"gone\\missing.ndx", io::kPathNotFound, "Invalid filename"},  // divided at a backslash
      {"nul", io::kAccessDenied, "File access denied"},              // a device, in any folder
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
  EXPECT_EQ(IoErrorMessage(io::kFileNotFound), "File not found");
  EXPECT_EQ(IoErrorMessage(io::kPathNotFound), "Invalid filename");
}

// A name that Windows takes for a device, in any case, with any extension
// and with the spaces and dots that Windows drops, is refused before it is
// opened (COM1 would open a serial line); a name with "*" or "?" gets
// Windows' own code for it and a reason of its own.  Names that merely look
// like them are files.
TEST(RecordFileWin32, DeviceNamesAndWildcardsAreRefusedBeforeAnyOpen) {
  TempFolder folder;
  struct Case {
    std::string name;
    std::int32_t code;  // of OpenExisting; 0: CreateEmpty makes the file
    OpenRefusal why;
  } cases[] = {
      {"CON", io::kAccessDenied, OpenRefusal::kNotRegular},
      {"prn.alb", io::kAccessDenied, OpenRefusal::kNotRegular},
      {"Aux.ndx", io::kAccessDenied, OpenRefusal::kNotRegular},
      {"NUL", io::kAccessDenied, OpenRefusal::kNotRegular},
      {"nul.x.y", io::kAccessDenied, OpenRefusal::kNotRegular},
      {"COM1.alb", io::kAccessDenied, OpenRefusal::kNotRegular},
      {"com9", io::kAccessDenied, OpenRefusal::kNotRegular},
      {"LPT1.sng", io::kAccessDenied, OpenRefusal::kNotRegular},
      {"lpt9.cd", io::kAccessDenied, OpenRefusal::kNotRegular},
      {"CONIN$.ndx", io::kAccessDenied, OpenRefusal::kNotRegular},
      {"conout$", io::kAccessDenied, OpenRefusal::kNotRegular},
      {"COM\xC2\xB9.alb", io::kAccessDenied, OpenRefusal::kNotRegular},  // COM¹
      {"NUL ", io::kAccessDenied, OpenRefusal::kNotRegular},
      {"con. .", io::kAccessDenied, OpenRefusal::kNotRegular},
      {"COM1  .alb", io::kAccessDenied, OpenRefusal::kNotRegular},
      {"AUX.alb. ", io::kAccessDenied, OpenRefusal::kNotRegular},
      {"mu*ic.ndx", io::kInvalidName, OpenRefusal::kWildcard},
      {"music?.ndx", io::kInvalidName, OpenRefusal::kWildcard},
      {"*.alb", io::kInvalidName, OpenRefusal::kWildcard},
      {"COM10.alb", io::kFileNotFound, OpenRefusal::kNone},
      {"LPT0x.alb", io::kFileNotFound, OpenRefusal::kNone},
      {"CONSOLE.alb", io::kFileNotFound, OpenRefusal::kNone},
      {"NULL.ndx", io::kFileNotFound, OpenRefusal::kNone},
      {"xnul.ndx", io::kFileNotFound, OpenRefusal::kNone},
      {"a.nul", io::kFileNotFound, OpenRefusal::kNone},
  };
  for (const Case& c : cases) {
    for (const std::string& path : {folder.File(c.name), Native(folder.File(c.name))}) {
      SCOPED_TRACE(path);
      RecordFile file;
      AssignName(file, path);
      OpenExisting(file, kSize);
      EXPECT_EQ(TakeCode(), c.code) << "OpenExisting";
      EXPECT_EQ(file.refusal(), c.why);
      AssignName(file, path);
      ProbeNew(file, kSize);
      EXPECT_EQ(TakeCode(), c.code == io::kFileNotFound ? 0 : c.code) << "ProbeNew";
      ReleaseRecordFile(file);
      AssignName(file, path);
      CreateEmpty(file, kSize);
      EXPECT_EQ(TakeCode(), c.code == io::kFileNotFound ? 0 : c.code) << "CreateEmpty";
      EXPECT_EQ(file.refusal(), c.why);
      EXPECT_EQ(file.state() == RecordFile::State::kOpen, c.code == io::kFileNotFound);
      ReleaseRecordFile(file);
      ::DeleteFileW(Utf8ToWide(path).c_str());
    }
  }
}

// Names outside the code page (1252 here), and paths past the old limit of
// 260 characters, absolute and relative, with "/" and "..", reach the file
// system as they stand; a name that is no UTF-8 is refused as Windows
// refuses a name it cannot hold.
TEST(RecordFileWin32, AnyNameAndLongPathsReachTheFileSystem) {
  TempFolder folder;
  const std::string long_folder = folder.File(std::string(120, 'a') + "/" + std::string(120, 'b'));
  ASSERT_TRUE(std::filesystem::create_directories(testing::FsPath(long_folder)));
  const std::string names[] = {
      folder.File("caf\xC3\xA9.ndx"),
      folder.File("\xD0\x9C\xD1\x83\xD0\xB7\xD1\x8B\xD0\xBA\xD0\xB0.ndx"),  // Музыка
      Native(folder.File("\xE9\x9F\xB3\xE6\xA5\xBD.ndx")),                  // 音楽
      folder.File("\xF0\x9F\x8E\xB5.ndx"),                                  // outside the BMP
      long_folder + "/" + std::string(60, 'c') + ".ndx",                    // 300 and more
      Native(long_folder + "/" + std::string(60, 'd') + ".ndx"),
      long_folder + "/../" + std::string(120, 'b') + "/./" + std::string(60, 'e') + ".ndx",
  };
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    RecordFile file;
    AssignName(file, name);
    CreateEmpty(file, kSize);
    ASSERT_EQ(TakeCode(), 0);
    WriteRecord(file, "0123456789");
    CloseRecordFile(file);
    ASSERT_EQ(TakeCode(), 0);
    EXPECT_EQ(testing::ReadFileBytes(name), "0123456789");
    OpenExisting(file, kSize);
    EXPECT_EQ(TakeCode(), 0);
    EXPECT_EQ(RecordCount(file), 1);
    CloseRecordFile(file);
  }
  // Relative to the current folder too.
  const std::filesystem::path old = std::filesystem::current_path();
  std::filesystem::current_path(testing::FsPath(long_folder));
  RecordFile relative;
  AssignName(relative, std::string(200, 'r') + ".ndx");
  CreateEmpty(relative, kSize);
  EXPECT_EQ(TakeCode(), 0);
  CloseRecordFile(relative);
  std::filesystem::current_path(old);
  EXPECT_TRUE(testing::FileExists(long_folder + "/" + std::string(200, 'r') + ".ndx"));

  RecordFile invalid;
  AssignName(invalid, folder.File("caf\xE9.ndx"));  // Windows-1252, no UTF-8
  CreateEmpty(invalid, kSize);
  EXPECT_EQ(TakeCode(), io::kInvalidName);
  EXPECT_EQ(testing::EntriesIn(folder.path()),
            5u);  // the four names and the long folder, nothing else
}

// A name from Windows that is no UTF-16 (a surrogate that is half of no
// pair, which NTFS lets a name hold) comes into the program as bytes that no
// name conversion takes, and is refused with 123 where it is first used:
// never made into another name (U+FFFD), which could name another file.
TEST(RecordFileWin32, ANameThatIsNoUnicodeIsRefusedNeverReplaced) {
  struct Case {
    const wchar_t* wide;
    const char* utf8;  // what WideToUtf8 makes of it
    bool name;         // a name Windows' and the program's UTF-8 share
  } cases[] = {
      {L"x\xD800y", "x\xED\xA0\x80y", false},                // a high half alone
      {L"x\xDC00y", "x\xED\xB0\x80y", false},                // a low half alone
      {L"x\xDBFF", "x\xED\xAF\xBF", false},                  // a high half at the end
      {L"\xDC00\xD800", "\xED\xB0\x80\xED\xA0\x80", false},  // the pair's halves reversed
      {L"x\xD83C\xDFB5y", "x\xF0\x9F\x8E\xB5y", true},       // a pair: U+1F3B5
      {L"x\xFFFDy", "x\xEF\xBF\xBDy", true},                 // U+FFFD itself
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.utf8);
    EXPECT_EQ(WideToUtf8(c.wide), c.utf8);
    const std::optional<std::wstring> back = Utf8NameToWide(c.utf8);
    EXPECT_EQ(back.has_value(), c.name);
    if (back) {
      EXPECT_EQ(*back, c.wide);
    }
  }
  // The file that replacing the stray unit would name is there (Wine holds
  // the name itself as that one): it is neither opened nor made anew.
  TempFolder folder;
  const std::wstring wide_folder = testing::WideText(folder.path()) + L"\\";
  HANDLE made = ::CreateFileW((wide_folder + L"x\xFFFDy.ndx").c_str(), GENERIC_WRITE, 0, nullptr,
                              CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(made, INVALID_HANDLE_VALUE);
  ::CloseHandle(made);
  const std::string name = WideToUtf8(wide_folder + L"x\xD800y.ndx");
  RecordFile file;
  AssignName(file, name);
  OpenExisting(file, kSize);
  EXPECT_EQ(TakeCode(), io::kInvalidName);
  CreateEmpty(file, kSize);
  EXPECT_EQ(TakeCode(), io::kInvalidName);
  AssignName(file, WideToUtf8(wide_folder + L"x\xD800y.dx"));
  CreateEmpty(file, kSize);
  EXPECT_EQ(TakeCode(), io::kInvalidName);
  EXPECT_EQ(testing::EntriesIn(folder.path()), 1u);
}

// A folder held for a run cannot be renamed or removed until it is let go,
// and a file named in it is reached through it, however long the folder's
// name; a folder that is not there, or a file in its place, is no folder.
TEST(RecordFileWin32, AHeldFolderStaysAndItsFilesAreReachedThroughIt) {
  TempFolder parent;
  const std::string folders[] = {
      parent.File("caf\xC3\xA9"),
      Native(parent.File(std::string(150, 'a') + "/" + std::string(150, 'b'))),
  };
  for (const std::string& folder : folders) {
    SCOPED_TRACE(folder);
    ASSERT_TRUE(std::filesystem::create_directories(testing::FsPath(folder)));
    const std::optional<std::wstring> name = SystemPath(folder);
    const std::optional<std::wstring> moved = SystemPath(folder + "-moved");
    ASSERT_TRUE(name && moved);
    HeldFolder held;
    ASSERT_EQ(HoldFolder(held, folder), 0);
    EXPECT_FALSE(::MoveFileExW(name->c_str(), moved->c_str(), 0));
    EXPECT_FALSE(::RemoveDirectoryW(name->c_str()));
    RecordFile file;
    AssignName(file, folder + "/music.dx", held);
    CreateEmpty(file, kSize);
    ASSERT_EQ(TakeCode(), 0);
    WriteRecord(file, "0123456789");
    CloseRecordFile(file);
    ASSERT_EQ(TakeCode(), 0);
    EXPECT_EQ(testing::ReadFileBytes(folder + "/music.dx"), "0123456789");
    EXPECT_EQ(CloseHeldFolder(held), 0);
    EXPECT_TRUE(::MoveFileExW(name->c_str(), moved->c_str(), 0)) << ::GetLastError();
  }
  WriteFileBytes(parent.File("plain"), "a file, not a folder");
  for (const char* not_a_folder : {"gone", "plain"}) {
    HeldFolder held;
    EXPECT_EQ(HoldFolder(held, parent.File(not_a_folder)), io::kPathNotFound) << not_a_folder;
    EXPECT_FALSE(held.held());
  }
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
  std::wstring command =
      testing::WideText("\"" + testing::BuiltProgram(ZELVO_HOLD_FILE_EXE) + "\"") +
      testing::WideText(" \"" + path + "\"");
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION holder{};
  std::string why;
  ASSERT_TRUE(
      testing::StartProcess(ZELVO_HOLD_FILE_EXE, command, L"", false, startup, &holder, &why))
      << why;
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
