// The seam under every operating-system call that the record files make.
//
// One layer per platform sits behind this interface (os_posix.cpp,
// os_win32.cpp; the build picks one), and nothing above it includes a
// platform header.  Tests swap the layer (ScopedOsLayer) to count calls or
// to make the k-th one fail.
//
// Every method returns 0 on success or the I/O error code of its failure,
// which the layer makes from its platform's own: the Windows layer passes
// GetLastError's code on as it is, the POSIX layer gives the Windows code of
// the same meaning for an errno.  A record operation is one call of a
// method, and a method is one call of the operating system, except where a
// comment says what a platform needs besides (an interrupted call made
// again, the folder of a name that was not found looked at).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "storage/errors.h"

namespace zelvo {

// An open file of the layer: a descriptor or a handle, as the layer makes it.
using FileHandle = std::intptr_t;

// The folder argument of a call that is given a path as it stands, to be
// reached from the working folder.  A folder that OpenFolder opened is
// given instead where the path's folder is held open: the call then reaches
// only the path's last component, through that handle, whatever the path's
// folder part has come to name since.
inline constexpr FileHandle kNoFolder = -1;

// What an open handle stands for.
enum class FileKind { kRegular, kFolder, kFifo, kSocket, kCharDevice, kBlockDevice, kOther };

// Which file a handle stands for, whatever name reached it: the device and
// inode on POSIX, the volume's serial number and the file index on Windows.
// Two handles of one file have equal ids; an unknown id equals none.
struct FileId {
  bool known = false;
  std::uint64_t volume = 0;
  std::uint64_t index = 0;

  bool SameFileAs(const FileId& other) const {
    return known && other.known && volume == other.volume && index == other.index;
  }
};

// Who may do what with a file, where the platform says so by permission
// bits and an owner (POSIX); on Windows a new file takes its folder's
// security, and known stays false.
struct FileAccess {
  bool known = false;
  std::uint32_t permissions = 0666;  // the read, write and search bits
  std::uint64_t owner = 0;           // user and group ids
  std::uint64_t group = 0;
};

struct FileInfo {
  std::uint64_t size = 0;
  FileKind kind = FileKind::kRegular;  // kRegular: a plain file on a disk
  std::uint64_t links = 1;             // hard links to the file
  bool writable_mark = true;           // not marked read-only
  FileId id;
  FileAccess access;
};

// What an open does to the file system.
enum class OpenMode {
  // An old file, for reading and writing: an existing file.  Where the file
  // system tells case, a name that no file has is looked for in another
  // case (the one file of its folder whose name differs only so).
  kExisting,
  // A new file, for reading and writing: the file of that name, or a new
  // empty one when there is none (*created); never emptied here.
  kNew,
  // What kNew would open, without creating anything: for a free name, the
  // failure that creating it would meet, else success on a handle that
  // stands in for it (*created), so that a probe holds as many handles as the
  // real open would.
  kProbeNew,
  // An existing file for reading only, never locked or shared against
  // others.
  kRead,
};

// Whether an open goes through a symbolic link that the name ends in.  An
// old file and a file looked at are reached through links; a new file, and
// a new file that is compared, never are: writing through a link would
// change a file elsewhere.  kRefuse makes a link fail with kLink.
enum class Links { kFollow, kRefuse };

class OsLayer {
 public:
  virtual ~OsLayer() = default;

  // Opens the folder that path names, through links (it is resolved here,
  // once), to reach the names in it through the handle (the folder argument
  // of the calls below) and to flush its entries.  A folder that may be
  // passed through but not read (POSIX mode 100 or 300) is still opened,
  // for its names to be reached; a look at its entries then fails.  On
  // Windows the folder is held without sharing deletion, so that it cannot
  // be renamed or removed while the handle is open.
  virtual std::int32_t OpenFolder(const std::string& path, FileHandle* folder) = 0;
  // Opens path (in folder, see kNoFolder).  On success *file is the new
  // handle and *created tells whether this open made the file; on failure
  // *why may say more (what
  // the layer learns of it: a folder, a link, a read-only mark, a name
  // found in more than one case).  A handle that stands for no plain file
  // on a disk is refused by the caller (Stat tells), not here.  Where the
  // platform shares files by their open mode (Windows), a file held by
  // another handle fails here with 32.  Besides the open, a failure may
  // cost a look at the name or its folder, to tell why.  A file that a kNew
  // open creates gets permissions, less what the process's umask takes
  // away, where the platform has permission bits.
  virtual std::int32_t Open(FileHandle folder, const std::string& path, OpenMode mode, Links links,
                            std::uint32_t permissions, FileHandle* file, bool* created,
                            OpenRefusal* why) = 0;
  // Keeps other handles from writing the file while this one is open, where
  // the open mode did not already: on POSIX an exclusive OFD lock on the
  // whole file and a flock lock (Linux keeps the two apart, and programs
  // use one or the other; where the file system makes flock a byte-range
  // lock, as NFS does, the flock lock alone); 32 when another handle holds
  // either.
  virtual std::int32_t Lock(FileHandle file) = 0;
  virtual std::int32_t Truncate(FileHandle file, std::uint64_t size) = 0;
  // Gives the file to owner and group (POSIX fchown; 5 when the process
  // may not, as only root may give a file away).  Nothing on Windows.
  virtual std::int32_t GiveFile(FileHandle file, std::uint64_t owner, std::uint64_t group) = 0;
  // Sets the file's permission bits (POSIX fchmod).  Nothing on Windows.
  virtual std::int32_t SetPermissions(FileHandle file, std::uint32_t permissions) = 0;
  // One positioned transfer; *done is the number of bytes moved (a read at
  // or past the end moves 0 and succeeds).
  virtual std::int32_t ReadAt(FileHandle file, void* buffer, std::size_t count,
                              std::uint64_t offset, std::size_t* done) = 0;
  virtual std::int32_t WriteAt(FileHandle file, const void* buffer, std::size_t count,
                               std::uint64_t offset, std::size_t* done) = 0;
  // Hands what was written through file to the device.
  virtual std::int32_t Sync(FileHandle file) = 0;
  // What the file is: its kind, links and mark as well as its size.  For
  // the checks at open; a size alone is Size's.
  virtual std::int32_t Stat(FileHandle file, FileInfo* info) = 0;
  // The file's size in bytes, and nothing else: the cheapest question the
  // platform answers, asked for every record count.
  virtual std::int32_t Size(FileHandle file, std::uint64_t* size) = 0;
  // Never to be retried: the handle is gone whatever the result.
  virtual std::int32_t Close(FileHandle file) = 0;
  // Removes the name path (in folder) if it still names the file of id, not
  // following a link; 2 and nothing removed when the name is gone or names another
  // file now.  For a file that a run created and gives up: a look at the
  // name, then its removal.
  virtual std::int32_t Remove(FileHandle folder, const std::string& path, const FileId& id) = 0;
  // What the name is, through links, without opening it (an open can act on
  // a device): *kind, or the code of the failing look.
  virtual std::int32_t KindOfName(const std::string& path, FileKind* kind) = 0;
  // Hands the entries of folder, or of the folder of path when folder is
  // kNoFolder, to the device, so that files created there survive a power
  // loss (nothing where the file system does it by itself).
  virtual std::int32_t SyncFolderOf(FileHandle folder, const std::string& path) = 0;
  // The names of the one folder of paths (folder, when it is open) that
  // equal the last component of one of them but for ASCII case, those included, as they are on the
  // disk, each with the folder as the paths have it: one look at the
  // folder's entries for all.  Where the file system tells no case
  // (Windows), the one name it has for each file that is there.
  virtual std::int32_t NamesInAnyCase(FileHandle folder, const std::vector<std::string>& paths,
                                      std::vector<std::string>* names) = 0;
};

// A layer that hands every call to the layer beneath it, unchanged.  Layers
// that count, fail or redirect calls derive from it and override only what
// they change.
class ForwardingOsLayer : public OsLayer {
 public:
  explicit ForwardingOsLayer(OsLayer& next) : next_(next) {}

  // Out of line: a compiler that saw these bodies would guess at every call
  // of the seam that the layer is one of them, and test for it.
  std::int32_t OpenFolder(const std::string& path, FileHandle* folder) override;
  std::int32_t Open(FileHandle folder, const std::string& path, OpenMode mode, Links links,
                    std::uint32_t permissions, FileHandle* file, bool* created,
                    OpenRefusal* why) override;
  std::int32_t Lock(FileHandle file) override;
  std::int32_t Truncate(FileHandle file, std::uint64_t size) override;
  std::int32_t GiveFile(FileHandle file, std::uint64_t owner, std::uint64_t group) override;
  std::int32_t SetPermissions(FileHandle file, std::uint32_t permissions) override;
  std::int32_t ReadAt(FileHandle file, void* buffer, std::size_t count, std::uint64_t offset,
                      std::size_t* done) override;
  std::int32_t WriteAt(FileHandle file, const void* buffer, std::size_t count, std::uint64_t offset,
                       std::size_t* done) override;
  std::int32_t Sync(FileHandle file) override;
  std::int32_t Stat(FileHandle file, FileInfo* info) override;
  std::int32_t Size(FileHandle file, std::uint64_t* size) override;
  std::int32_t Close(FileHandle file) override;
  std::int32_t Remove(FileHandle folder, const std::string& path, const FileId& id) override;
  std::int32_t KindOfName(const std::string& path, FileKind* kind) override;
  std::int32_t SyncFolderOf(FileHandle folder, const std::string& path) override;
  std::int32_t NamesInAnyCase(FileHandle folder, const std::vector<std::string>& paths,
                              std::vector<std::string>* names) override;

 protected:
  OsLayer& next() { return next_; }

 private:
  OsLayer& next_;
};

// The layer on the platform's real calls.
OsLayer& PlatformOsLayer();

// Gives each standard stream (input, output, error) that the process was
// started without a place on the null device, so that no file opened later
// can take its place and receive what the program writes for its user:
// POSIX, a closed descriptor 0, 1 or 2; Windows, a missing standard handle
// (and the C runtime's stream on it).  Called first thing in a program,
// before anything is opened.  False when a stream is still missing (no null
// device): the program must then open nothing.
bool FillClosedStandardStreams();

// Whether the process may still take bytes more of address space (the
// limit of ulimit -v): for a program whose toolkit does not survive memory
// that runs short while it starts (it aborts or crashes), so that it can
// say "Out of memory." first.  A reservation, at once given back.  POSIX
// only: the window on Windows stands on the system's own calls.
bool HasRoomFor(std::size_t bytes);

// Writes "PROGRAM: Out of memory." and a line end on standard error, with
// nothing that allocates: what a program says when memory ran short.
void SayOutOfMemory(const char* program) noexcept;

// A program that runs out of memory where nothing can catch it ends as its
// main would end it, with "PROGRAM: Out of memory." on standard error and 1,
// not with an abort: before its main has begun (a static object's
// allocation fails, and the exception it would throw finds no memory
// either), when an exception finds no memory to be made in even a command
// that catches all it throws, and in the window's toolkit (its start-up,
// its event loop).  The watch is set before any static object is made; every
// program calls this first thing in main, so that it holds for the whole run.
void KeepStartUpWatch() noexcept;

namespace os_internal {
// The layer in use: the platform's own from the start (set before any code
// runs, with nothing to construct), another while a ScopedOsLayer holds.
extern constinit OsLayer* current_layer;
}  // namespace os_internal

// The layer in use by this process.
inline OsLayer& Os() { return *os_internal::current_layer; }

// Installs a layer for its own lifetime and restores the previous one.
// REQUIRES: layer outlives this object; only one thread uses record files.
class ScopedOsLayer {
 public:
  explicit ScopedOsLayer(OsLayer& layer);
  ~ScopedOsLayer();
  ScopedOsLayer(const ScopedOsLayer&) = delete;
  ScopedOsLayer& operator=(const ScopedOsLayer&) = delete;

 private:
  OsLayer* previous_;
};

}  // namespace zelvo
