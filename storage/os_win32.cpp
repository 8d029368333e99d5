// The OS layer on Win32.  Each method is one call of the Windows file
// services, and its failure is GetLastError's code, passed on as it is.
//
// Names arrive as UTF-8 and reach Windows through its wide functions
// (SystemPath), so that any name the file system holds can be opened, and
// a name is never changed on its way into another (the code page's "best
// fit" would turn café into cafe).  A name that Windows would take for a
// device, or as a pattern, is refused before anything is opened.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "storage/errors.h"
#include "storage/os.h"
#include "storage/path.h"
#include "storage/wide_win32.h"

namespace zelvo {
namespace {

HANDLE Handle(FileHandle file) { return reinterpret_cast<HANDLE>(file); }  // NOLINT

std::int32_t LastError() {
  DWORD code = ::GetLastError();
  return code == 0 ? io::kGeneralFailure : static_cast<std::int32_t>(code);
}

// The names that Windows takes for a device in any folder and with any
// extension: opening one opens the device (COM1 a serial line, CON the
// console).  COM and LPT with a superscript digit are ports too.
constexpr std::string_view kDeviceNames[] = {
    "CON",         "PRN",         "AUX",         "NUL",  "CONIN$", "CONOUT$", "COM1", "COM2",
    "COM3",        "COM4",        "COM5",        "COM6", "COM7",   "COM8",    "COM9", "LPT1",
    "LPT2",        "LPT3",        "LPT4",        "LPT5", "LPT6",   "LPT7",    "LPT8", "LPT9",
    "COM\xC2\xB9", "COM\xC2\xB2", "COM\xC2\xB3",  // COM¹ COM² COM³
    "LPT\xC2\xB9", "LPT\xC2\xB2", "LPT\xC2\xB3",  // LPT¹ LPT² LPT³
};

// Whether the last part of path is a device's name: what comes before its
// first dot, once Windows has dropped the spaces and dots at its end and
// the spaces before that dot.
bool NamesDevice(const std::string& path) {
  std::string name = BareFileName(path);
  while (!name.empty() && (name.back() == ' ' || name.back() == '.')) name.pop_back();
  std::string_view stem = std::string_view(name).substr(0, name.find('.'));
  while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
  for (std::string_view device : kDeviceNames) {
    if (EqualIgnoringAsciiCase(stem, device)) return true;
  }
  return false;
}

// Whether path holds "*" or "?", which Windows takes as a pattern (beyond
// the "\\?\" that starts a long path).
bool HoldsWildcard(std::string_view path) {
  if (path.substr(0, 4) == "\\\\?\\") path.remove_prefix(4);
  return path.find_first_of("*?") != std::string_view::npos;
}

// The name of a held folder as the system has it now, with no link or
// junction on the way ("\\?\C:\Music"); nullopt when it cannot say.
std::optional<std::wstring> FinalFolderName(FileHandle folder) {
  std::wstring name(MAX_PATH, L'\0');
  for (int tries = 0; tries < 2; ++tries) {
    const DWORD length =
        ::GetFinalPathNameByHandleW(Handle(folder), name.data(), static_cast<DWORD>(name.size()),
                                    FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0) return std::nullopt;
    if (length < name.size()) {
      name.resize(length);
      // Behind "\\?\", so that the name may be longer than the old limit.
      if (name.rfind(L"\\\\?\\", 0) == 0) return name;
      if (name.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + name.substr(2);
      return L"\\\\?\\" + name;
    }
    name.resize(length + 1);  // the size it needs (its end counted or not)
  }
  return std::nullopt;
}

// The wide name to hand the system for path: through a held folder, its
// last component in that folder as the system names the folder now, so
// that no link or junction swapped in on the way sends it elsewhere (the
// folder itself cannot be renamed or removed while held); else, and where
// the system cannot tell the held folder's name (Wine past MAX_PATH), the
// path as it stands.  nullopt for a path that is no UTF-8.
std::optional<std::wstring> NameToOpen(FileHandle folder, const std::string& path) {
  if (folder == kNoFolder) return SystemPath(path);
  std::optional<std::wstring> name = FinalFolderName(folder);
  const std::optional<std::wstring> leaf = Utf8NameToWide(BareFileName(path));
  if (!leaf) return std::nullopt;
  if (!name) return SystemPath(path);
  if (name->empty() || name->back() != L'\\') name->push_back(L'\\');
  *name += *leaf;
  return name;
}

class Win32Layer final : public OsLayer {
 public:
  // For its entries (FILE_LIST_DIRECTORY) or, where they may not be read,
  // to pass through it; shared for reading and writing, never for deletion.
  std::int32_t OpenFolder(const std::string& path, FileHandle* folder) override {
    const std::optional<std::wstring> name = SystemPath(path.empty() ? std::string(".") : path);
    if (!name) return io::kInvalidName;
    HANDLE handle = INVALID_HANDLE_VALUE;
    for (const DWORD access : {FILE_LIST_DIRECTORY | FILE_TRAVERSE, FILE_TRAVERSE}) {
      handle =
          ::CreateFileW(name->c_str(), access | SYNCHRONIZE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
      if (handle != INVALID_HANDLE_VALUE || ::GetLastError() != ERROR_ACCESS_DENIED) break;
    }
    if (handle == INVALID_HANDLE_VALUE) {
      const std::int32_t code = LastError();
      return code == io::kFileNotFound ? io::kPathNotFound : code;
    }
    BY_HANDLE_FILE_INFORMATION about;
    if (!::GetFileInformationByHandle(handle, &about) ||
        (about.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      ::CloseHandle(handle);
      return io::kPathNotFound;  // a file where the folder should be
    }
    *folder = reinterpret_cast<FileHandle>(handle);  // NOLINT
    return 0;
  }

  // A new file takes its folder's security: permissions are POSIX's.
  std::int32_t Open(FileHandle folder, const std::string& path, OpenMode mode, Links links,
                    std::uint32_t /*permissions*/, FileHandle* file, bool* created,
                    OpenRefusal* why) override {
    *created = false;
    DWORD access = GENERIC_READ | GENERIC_WRITE;
    DWORD share = FILE_SHARE_READ;
    DWORD disposition = OPEN_EXISTING;
    DWORD flags = FILE_ATTRIBUTE_NORMAL;
    switch (mode) {
      case OpenMode::kExisting: break;
      case OpenMode::kNew:
        // Opened, or made, without emptying it: the run empties the new
        // files only once all three are open.
        disposition = OPEN_ALWAYS;
        break;
      case OpenMode::kProbeNew: break;
      case OpenMode::kRead:
        access = GENERIC_READ;
        share = FILE_SHARE_READ | FILE_SHARE_WRITE;
        break;
    }
    // A reparse point (a symbolic link, a junction) that is not to be
    // followed is opened as itself, so that it can be refused.
    if (links == Links::kRefuse) flags |= FILE_FLAG_OPEN_REPARSE_POINT;
    if (HoldsWildcard(path)) {
      *why = OpenRefusal::kWildcard;
      return io::kInvalidName;  // what Windows says of it
    }
    if (NamesDevice(path)) {
      *why = OpenRefusal::kNotRegular;
      return io::kAccessDenied;
    }
    const std::optional<std::wstring> name = NameToOpen(folder, path);
    if (!name) {
      *why = OpenRefusal::kNotUnicode;  // no UTF-8: a name with a lone surrogate
      return io::kInvalidName;
    }
    HANDLE handle =
        ::CreateFileW(name->c_str(), access, share, nullptr, disposition, flags, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      std::int32_t code = LastError();
      if (mode == OpenMode::kProbeNew && code == io::kFileNotFound) {
        return ProbeCreation(folder, path, file, created);
      }
      if (code == io::kSharingViolation) *why = OpenRefusal::kHeldElsewhere;
      // Windows refuses a folder and a read-only file for writing itself;
      // its attributes tell which, for the user.
      if (code == io::kAccessDenied) *why = WhyDenied(*name);
      return code;
    }
    // OPEN_ALWAYS says "already exists" of a file it opened rather than made.
    if (mode == OpenMode::kNew) *created = ::GetLastError() != ERROR_ALREADY_EXISTS;
    if (links == Links::kRefuse && IsReparsePoint(handle)) {
      ::CloseHandle(handle);
      *why = OpenRefusal::kLink;
      return io::kAccessDenied;
    }
    *file = reinterpret_cast<FileHandle>(handle);  // NOLINT
    return 0;
  }

  // The open's sharing mode keeps every other handle from writing.
  std::int32_t Lock(FileHandle) override { return 0; }

  // Owners and permission bits are POSIX's; Stat tells none (access.known
  // stays false), so that these are never asked for.
  std::int32_t GiveFile(FileHandle, std::uint64_t, std::uint64_t) override { return 0; }
  std::int32_t SetPermissions(FileHandle, std::uint32_t) override { return 0; }

  std::int32_t Truncate(FileHandle file, std::uint64_t size) override {
    FILE_END_OF_FILE_INFO end{};
    end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
    if (!::SetFileInformationByHandle(Handle(file), FileEndOfFileInfo, &end, sizeof end)) {
      return LastError();
    }
    return 0;
  }

  std::int32_t ReadAt(FileHandle file, void* buffer, std::size_t count, std::uint64_t offset,
                      std::size_t* done) override {
    OVERLAPPED at = At(offset);
    DWORD moved = 0;
    if (!::ReadFile(Handle(file), buffer, static_cast<DWORD>(count), &moved, &at)) {
      // At an offset at or past the end Windows fails the read with "end
      // of file" where a read through the file position moves 0 bytes.
      if (::GetLastError() != ERROR_HANDLE_EOF) return LastError();
      moved = 0;
    }
    *done = moved;
    return 0;
  }

  std::int32_t WriteAt(FileHandle file, const void* buffer, std::size_t count, std::uint64_t offset,
                       std::size_t* done) override {
    OVERLAPPED at = At(offset);
    DWORD moved = 0;
    if (!::WriteFile(Handle(file), buffer, static_cast<DWORD>(count), &moved, &at)) {
      return LastError();
    }
    *done = moved;
    return 0;
  }

  std::int32_t Sync(FileHandle file) override {
    return ::FlushFileBuffers(Handle(file)) ? 0 : LastError();
  }

  std::int32_t Stat(FileHandle file, FileInfo* info) override {
    // A device (CON, NUL, COM1), a pipe or a console is no file on a disk.
    switch (::GetFileType(Handle(file))) {
      case FILE_TYPE_DISK: break;
      case FILE_TYPE_CHAR: info->kind = FileKind::kCharDevice; return 0;
      case FILE_TYPE_PIPE: info->kind = FileKind::kFifo; return 0;
      default: info->kind = FileKind::kOther; return 0;
    }
    BY_HANDLE_FILE_INFORMATION about;
    if (!::GetFileInformationByHandle(Handle(file), &about)) return LastError();
    info->size = (static_cast<std::uint64_t>(about.nFileSizeHigh) << 32) | about.nFileSizeLow;
    info->kind = (about.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? FileKind::kFolder
                                                                          : FileKind::kRegular;
    info->links = about.nNumberOfLinks;
    info->writable_mark = (about.dwFileAttributes & FILE_ATTRIBUTE_READONLY) == 0;
    info->id = IdOf(about);
    return 0;
  }

  // GetFileSizeEx asks the file system for the size alone, where
  // GetFileInformationByHandle gathers times, ids and attributes too (under
  // Wine about a thousand times as long).
  std::int32_t Size(FileHandle file, std::uint64_t* size) override {
    LARGE_INTEGER bytes;
    if (!::GetFileSizeEx(Handle(file), &bytes)) return LastError();
    *size = static_cast<std::uint64_t>(bytes.QuadPart);
    return 0;
  }

  std::int32_t Close(FileHandle file) override {
    return ::CloseHandle(Handle(file)) ? 0 : LastError();
  }

  // The name is opened as itself (a link included, for no access but its
  // attributes) to tell which file it names now; our own handle of the file
  // is closed by then, since it shares no deletion.
  std::int32_t Remove(FileHandle folder, const std::string& path, const FileId& id) override {
    const std::optional<std::wstring> name = NameToOpen(folder, path);
    if (!name) return io::kInvalidName;
    HANDLE handle = ::CreateFileW(
        name->c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return LastError();
    BY_HANDLE_FILE_INFORMATION about;
    bool same = ::GetFileInformationByHandle(handle, &about) && IdOf(about).SameFileAs(id);
    ::CloseHandle(handle);
    if (!same) return io::kFileNotFound;  // not the file we made
    return ::DeleteFileW(name->c_str()) ? 0 : LastError();
  }

  // The attributes tell a folder; a device's name (NUL, COM1), which Open
  // refuses unopened, is told by the name alone.
  std::int32_t KindOfName(const std::string& path, FileKind* kind) override {
    if (NamesDevice(path)) {
      *kind = FileKind::kCharDevice;
      return 0;
    }
    const std::optional<std::wstring> name = SystemPath(path);
    if (!name) return io::kInvalidName;
    DWORD attributes = ::GetFileAttributesW(name->c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return LastError();
    *kind = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? FileKind::kFolder : FileKind::kRegular;
    return 0;
  }

  // Windows writes a folder's entries by itself.
  std::int32_t SyncFolderOf(FileHandle, const std::string&) override { return 0; }

  // Windows finds a name in any case: what it answers is the one name it
  // has on the disk.  A name with a wildcard is no one file's.
  std::int32_t NamesInAnyCase(FileHandle folder, const std::vector<std::string>& paths,
                              std::vector<std::string>* names) override {
    for (const std::string& path : paths) {
      if (HoldsWildcard(path)) return io::kInvalidName;
      const std::optional<std::wstring> name = NameToOpen(folder, path);
      if (!name) return io::kInvalidName;
      WIN32_FIND_DATAW found;
      HANDLE search = ::FindFirstFileW(name->c_str(), &found);
      if (search == INVALID_HANDLE_VALUE) {
        const std::int32_t code = LastError();
        if (code == io::kFileNotFound || code == io::kPathNotFound) continue;
        return code;
      }
      ::FindClose(search);
      names->push_back(JoinPath(PathFolder(path), WideToUtf8(found.cFileName)));
    }
    return 0;
  }

 private:
  static FileId IdOf(const BY_HANDLE_FILE_INFORMATION& about) {
    return FileId{true, about.dwVolumeSerialNumber,
                  (static_cast<std::uint64_t>(about.nFileIndexHigh) << 32) | about.nFileIndexLow};
  }

  static OVERLAPPED At(std::uint64_t offset) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return at;
  }

  static OpenRefusal WhyDenied(const std::wstring& name) {
    DWORD attributes = ::GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return OpenRefusal::kNone;
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return OpenRefusal::kNotRegular;
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) return OpenRefusal::kReadOnlyMark;
    return OpenRefusal::kNone;
  }

  static bool IsReparsePoint(HANDLE handle) {
    BY_HANDLE_FILE_INFORMATION about;
    return ::GetFileInformationByHandle(handle, &about) &&
           (about.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  }

  // A probe of a free name: the creation would fail where the folder's
  // security withholds the right to add a file from this process (asked of
  // the system with AccessCheck, which creates nothing); otherwise the
  // folder's handle stands in for the file.  A missing folder fails as the
  // creation would.
  static std::int32_t ProbeCreation(FileHandle held, const std::string& path, FileHandle* file,
                                    bool* created) {
    std::optional<std::wstring> folder_name =
        held == kNoFolder ? std::nullopt : FinalFolderName(held);
    if (!folder_name) folder_name = SystemPath(FolderToOpen(path));
    if (!folder_name) return io::kInvalidName;
    HANDLE folder = ::CreateFileW(folder_name->c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (folder == INVALID_HANDLE_VALUE) {
      std::int32_t code = LastError();
      return code == io::kFileNotFound ? io::kPathNotFound : code;
    }
    if (!MayAddFile(*folder_name)) {
      ::CloseHandle(folder);
      return io::kAccessDenied;
    }
    *file = reinterpret_cast<FileHandle>(folder);  // NOLINT
    *created = true;
    return 0;
  }

  // Whether the folder's security grants this process FILE_ADD_FILE.  Where
  // the system cannot say (no security to read, a file system without
  // any), the creation is left to find out: true.
  static bool MayAddFile(const std::wstring& folder) {
    constexpr SECURITY_INFORMATION kWanted =
        OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
    DWORD needed = 0;
    ::GetFileSecurityW(folder.c_str(), kWanted, nullptr, 0, &needed);
    if (needed == 0) return true;
    std::vector<unsigned char> security(needed);
    if (!::GetFileSecurityW(folder.c_str(), kWanted, security.data(), needed, &needed)) {
      return true;
    }
    // AccessCheck asks for an impersonation token: the process's own, copied.
    HANDLE process_token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_DUPLICATE | TOKEN_QUERY, &process_token)) {
      return true;
    }
    HANDLE token = nullptr;
    const BOOL duplicated = ::DuplicateToken(process_token, SecurityImpersonation, &token);
    ::CloseHandle(process_token);
    if (!duplicated) return true;
    GENERIC_MAPPING mapping{FILE_GENERIC_READ, FILE_GENERIC_WRITE, FILE_GENERIC_EXECUTE,
                            FILE_ALL_ACCESS};
    DWORD desired = FILE_ADD_FILE;
    ::MapGenericMask(&desired, &mapping);
    PRIVILEGE_SET privileges{};
    DWORD privileges_size = sizeof privileges;
    DWORD granted = 0;
    BOOL allowed = FALSE;
    const BOOL checked = ::AccessCheck(security.data(), token, desired, &mapping, &privileges,
                                       &privileges_size, &granted, &allowed);
    ::CloseHandle(token);
    return !checked || allowed;
  }
};

bool IsValidHandle(HANDLE handle) {
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return false;
  ::SetLastError(NO_ERROR);
  return ::GetFileType(handle) != FILE_TYPE_UNKNOWN || ::GetLastError() == NO_ERROR;
}

}  // namespace

bool FillClosedStandardStreams() {
  constexpr DWORD kStreams[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
  for (int fd = 0; fd <= 2; ++fd) {
    const DWORD stream = kStreams[fd];
    // A handle value that the process does not hold could be given to the
    // next file opened, which would then receive the stream.
    if (IsValidHandle(::GetStdHandle(stream))) continue;
    HANDLE null =
        ::CreateFileA("NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (null == INVALID_HANDLE_VALUE) return false;
    // The C runtime's descriptor of the stream goes to the same device, so
    // that its writes succeed and go nowhere.
    const int opened = ::_open_osfhandle(reinterpret_cast<std::intptr_t>(null),  // NOLINT
                                         (fd == 0 ? _O_RDONLY : _O_WRONLY) | _O_BINARY);
    if (opened < 0) {
      ::CloseHandle(null);
      return false;
    }
    if (opened != fd) {
      const bool moved = ::_dup2(opened, fd) == 0;
      ::_close(opened);
      if (!moved) return false;
    }
    const auto held = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));  // NOLINT
    if (!IsValidHandle(::GetStdHandle(stream)) && !::SetStdHandle(stream, held)) return false;
  }
  return true;
}

namespace {

// Constant-initialised, so that it is there before anything runs and no call
// of the layer pays for a first-use check.
constinit Win32Layer platform_layer;

}  // namespace

constinit OsLayer* os_internal::current_layer = &platform_layer;

OsLayer& PlatformOsLayer() { return platform_layer; }

}  // namespace zelvo
