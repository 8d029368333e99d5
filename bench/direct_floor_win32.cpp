// The floor on Win32's own calls: those that the Windows layer makes for a
// conversion, one for one.
#include <windows.h>

#include <array>
#include <stdexcept>
#include <string>
#include <utility>

#include "bench/floor_passes.h"
#include "bench/floor_runs.h"
#include "storage/wide_win32.h"

namespace zelvo::bench {
namespace {

[[noreturn]] void Fail(const std::string& what) {
  throw std::runtime_error(what + ": error " + std::to_string(::GetLastError()));
}

OVERLAPPED At(std::uint64_t offset) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return at;
}

class DirectFiles {
 public:
  // The folder is held for the run, and each name reached through the
  // name the system gives the held folder at the time.
  DirectFiles(const std::string& folder, const std::string& base) : base_(Utf8ToWide(base)) {
    handles_.fill(INVALID_HANDLE_VALUE);
    folder_ =
        ::CreateFileW(Utf8ToWide(folder).c_str(), FILE_LIST_DIRECTORY | FILE_TRAVERSE | SYNCHRONIZE,
                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                      FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (folder_ == INVALID_HANDLE_VALUE) Fail("open folder");
    BY_HANDLE_FILE_INFORMATION about;
    if (!::GetFileInformationByHandle(folder_, &about)) Fail("GetFileInformationByHandle");
  }
  ~DirectFiles() {
    for (HANDLE handle : handles_) {
      if (handle != INVALID_HANDLE_VALUE) ::CloseHandle(handle);  // a failed run
    }
    if (folder_ != INVALID_HANDLE_VALUE) ::CloseHandle(folder_);
  }
  DirectFiles(const DirectFiles&) = delete;
  DirectFiles& operator=(const DirectFiles&) = delete;

  // An old file as every run opens it; a new one as mode's run does.
  void Open(FloorFile role, FloorMode mode) {
    const bool old = role < kNewIndex;
    const bool create = !old && mode == FloorMode::kConvert;
    const bool read_only = !old && mode == FloorMode::kVerify;
    std::wstring path = Stem() + Utf8ToWide(kFloorExtensions[role]);
    HANDLE handle =
        ::CreateFileW(path.c_str(), read_only ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE,
                      read_only ? FILE_SHARE_READ | FILE_SHARE_WRITE : FILE_SHARE_READ, nullptr,
                      create ? OPEN_ALWAYS : OPEN_EXISTING,
                      FILE_ATTRIBUTE_NORMAL | (old ? 0 : FILE_FLAG_OPEN_REPARSE_POINT), nullptr);
    if (handle == INVALID_HANDLE_VALUE) Fail("open " + WideToUtf8(path));
    const bool created = create && ::GetLastError() != ERROR_ALREADY_EXISTS;
    handles_[role] = handle;
    BY_HANDLE_FILE_INFORMATION about;
    if (!old && !::GetFileInformationByHandle(handle, &about)) Fail("reparse point");
    if (::GetFileType(handle) != FILE_TYPE_DISK) Fail("GetFileType");
    if (!::GetFileInformationByHandle(handle, &about)) Fail("GetFileInformationByHandle");
    if (create && !created) {
      FILE_END_OF_FILE_INFO end{};
      if (!::SetFileInformationByHandle(handle, FileEndOfFileInfo, &end, sizeof end)) {
        Fail("SetFileInformationByHandle");
      }
    }
  }

  // Windows is asked for each name's case: the old index's and the three
  // new files'.
  void ListFolder() {
    for (FloorFile role : {kOldIndex, kNewIndex, kNewAlbum, kNewSong}) {
      WIN32_FIND_DATAW found;
      HANDLE search =
          ::FindFirstFileW((Stem() + Utf8ToWide(kFloorExtensions[role])).c_str(), &found);
      if (search != INVALID_HANDLE_VALUE) ::FindClose(search);
    }
  }

  void Read(FloorFile role, void* buffer, std::uint64_t count, std::uint64_t offset) {
    OVERLAPPED at = At(offset);
    DWORD moved = 0;
    if (!::ReadFile(handles_[role], buffer, static_cast<DWORD>(count), &moved, &at)) {
      // Past the end a positioned read fails with "end of file".
      if (::GetLastError() != ERROR_HANDLE_EOF) Fail("ReadFile");
      moved = 0;
    }
    if (moved != count) throw std::runtime_error("short read");
  }

  void Write(FloorFile role, const void* buffer, std::uint64_t count, std::uint64_t offset) {
    OVERLAPPED at = At(offset);
    DWORD moved = 0;
    if (!::WriteFile(handles_[role], buffer, static_cast<DWORD>(count), &moved, &at)) {
      Fail("WriteFile");
    }
    if (moved != count) throw std::runtime_error("short write");
  }

  std::uint64_t Size(FloorFile role) {
    LARGE_INTEGER bytes;
    if (!::GetFileSizeEx(handles_[role], &bytes)) Fail("GetFileSizeEx");
    return static_cast<std::uint64_t>(bytes.QuadPart);
  }

  // The conversion hands its new files to the device; Windows writes a
  // folder's entries itself.
  void CloseAll(FloorMode mode) {
    for (std::size_t role = 0; role < kFloorFiles; ++role) {
      if (mode == FloorMode::kConvert && role >= kNewIndex && !::FlushFileBuffers(handles_[role])) {
        Fail("FlushFileBuffers");
      }
      HANDLE handle = handles_[role];
      handles_[role] = INVALID_HANDLE_VALUE;
      if (!::CloseHandle(handle)) Fail("CloseHandle");
    }
    if (!::CloseHandle(std::exchange(folder_, INVALID_HANDLE_VALUE))) Fail("CloseHandle");
  }

 private:
  std::wstring Stem() const {
    std::wstring name(MAX_PATH, L'\0');
    const DWORD length = ::GetFinalPathNameByHandleW(folder_, name.data(), MAX_PATH,
                                                     FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0 || length >= MAX_PATH) Fail("GetFinalPathNameByHandleW");
    name.resize(length);
    return name + L"\\" + base_;
  }

  std::wstring base_;
  HANDLE folder_ = INVALID_HANDLE_VALUE;
  std::array<HANDLE, kFloorFiles> handles_;
};

}  // namespace

void DirectFloorRun(const CollectionPlan& plan, const std::string& folder, const std::string& base,
                    FloorMode mode) {
  DirectFiles files(folder, base);
  FloorRunOn(files, plan, mode);
}

}  // namespace zelvo::bench
