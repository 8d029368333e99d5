#include "cli/verify.h"

// The verifying layer reads the existing new files for itself, read-only:
// the seam opens every file for writing, and has no lstat.  These two calls
// are the only ones here that bypass it.
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <optional>

#include "cli/record_layouts.h"
#include "cli/run_failure.h"
#include "conversion/conversion.h"
#include "conversion/file_set.h"
#include "storage/decimal.h"
#include "storage/display_text.h"
#include "storage/errors.h"
#include "storage/os.h"
#include "storage/record_file.h"

namespace zelvo {
namespace {

std::string Plural(std::int64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The record-kind word of a new file's records: "index", "album", "song".
std::string RecordWord(const RecordLayout& layout) {
  if (&layout == &NewIndexLayout()) return "index";
  if (&layout == &NewAlbumLayout()) return "album";
  return "song";
}

// A field's bytes in a difference, as they stand: the line shows them.
std::string Quote(std::string_view bytes) { return "'" + std::string(bytes) + "'"; }

// Counts the differences and hands them on until the sink has had enough.
class Differences {
 public:
  explicit Differences(const DifferenceSink& sink) : sink_(sink) {}

  void Add(const Problem& difference) {
    ++count_;
    if (sink_ && !stopped_ && !sink_(difference)) stopped_ = true;
  }
  std::int64_t count() const { return count_; }
  bool stopped() const { return stopped_; }

 private:
  const DifferenceSink& sink_;
  std::int64_t count_ = 0;
  bool stopped_ = false;
};

void CompareField(const FieldLayout& field, const std::uint8_t* have, const std::uint8_t* want,
                  const std::string& where, Differences& out) {
  if (std::memcmp(have + field.offset, want + field.offset, field.width) == 0) return;
  std::string message;
  switch (field.kind) {
    case FieldLayout::Kind::kText: {
      bool have_long = false, want_long = false;
      std::string_view a = FieldText(field, have, &have_long);
      std::string_view b = FieldText(field, want, &want_long);
      if (a != b || have_long != want_long) {
        message = "holds " + Quote(a) + " where the conversion writes " + Quote(b);
        if (have_long)
          message +=
              " (its length byte " + std::to_string(have[field.offset]) + " exceeds the field)";
      } else {
        message = "the bytes past its length differ from the conversion's";
      }
      break;
    }
    case FieldLayout::Kind::kByte:
      message = "holds " + std::to_string(have[field.offset]) + " where the conversion writes " +
                std::to_string(want[field.offset]);
      break;
    case FieldLayout::Kind::kBytes: message = "differs from the conversion's all-zero bytes"; break;
  }
  out.Add({where, std::string(field.name), message, ""});
}

// Retries a call that the OS interrupted before it did anything.
template <typename Call>
int Robust(Call call) {
  int err;
  do {
    err = call();
  } while (err == EINTR);
  return err;
}

// What the conversion sees of one new file, and what it found there.
struct NewFile {
  const RecordLayout* layout = nullptr;
  std::string name;  // as the conversion names it, folder and all
  bool open = false;       // the conversion holds it now, as handle
  int handle = -1;
  int fd = -1;             // the existing file, read-only; -1 for none
  bool missing = false;    // no file has the name
  bool unreadable = false; // the existing file could not be read: not compared
  bool sized = false;      // size is known: the file's own until the conversion empties it
  std::uint64_t size = 0;  // the size the conversion has given it
  std::uint64_t have_size = 0;  // the existing file's size when the conversion closed it
  bool known = false;      // info holds what fstat said of the existing file
  FileInfo info;

  std::string Role() const { return std::string(layout->role) + " " + PathFileName(name); }
};

// The OS as the conversion sees it while verifying: the old files' calls go
// through unchanged; the new files are never created, emptied, locked or
// written.  An existing new file is opened read-only, and each record the
// conversion writes is compared with the bytes at its place there; a missing
// one stands as an empty file that only the conversion writes to.
class VerifyingLayer final : public ForwardingOsLayer {
 public:
  VerifyingLayer(OsLayer& next, const CollectionNames& names, Differences& out)
      : ForwardingOsLayer(next), out_(out) {
    files_[0].layout = &NewIndexLayout();
    files_[0].name = names.NewIndex;
    files_[1].layout = &NewAlbumLayout();
    files_[1].name = names.NewAlbum;
    files_[2].layout = &NewSongLayout();
    files_[2].name = names.NewSong;
  }
  ~VerifyingLayer() override {
    for (NewFile& file : files_) {
      if (file.fd >= 0) next().Close(file.fd);  // not retried: the descriptor is gone either way
    }
  }
  VerifyingLayer(const VerifyingLayer&) = delete;
  VerifyingLayer& operator=(const VerifyingLayer&) = delete;

  const std::array<NewFile, 3>& files() const { return files_; }

  int Open(const std::string& path, OpenMode mode, int* fd) override {
    NewFile* file = Named(path);
    if (file == nullptr) return next().Open(path, mode, fd);
    if (mode == OpenMode::kNew) {
      // Creating fails for any name that exists, a link (even a dangling
      // one) included; a free name would become an empty file.
      struct stat st;
      if (::lstat(path.c_str(), &st) == 0) return EEXIST;
      if (errno != ENOENT) return errno;
      file->missing = true;
      return Virtual(*file, fd);
    }
    // Read-only, but otherwise as the conversion opens it: a link gives
    // ELOOP, and a FIFO or a device opens at once, to be refused by what
    // fstat says of it.
    int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    if (mode == OpenMode::kExistingNoLink) flags |= O_NOFOLLOW;
    int result = ::open(path.c_str(), flags);
    if (result >= 0) {
      file->fd = result;
      file->open = true;
      file->handle = result;
      *fd = result;
      return 0;
    }
    int err = errno;
    switch (err) {
      case EINTR:
      case ELOOP:    // a link: the conversion refuses it
      case ENXIO:    // a socket: the conversion cannot open it either
      case ENODEV:
      case ENOENT:   // gone since it was found
      case ENOTDIR:
      case EMFILE:   // the conversion would run out of descriptors too
      case ENFILE: return err;
      default: break;
    }
    // Write permission without read permission, say: the conversion could
    // replace the file, but verify cannot read it.
    Unreadable(*file, err);
    return Virtual(*file, fd);
  }

  int LockWhole(int fd) override {
    return Held(fd) != nullptr ? 0 : next().LockWhole(fd);
  }

  int Truncate(int fd, std::uint64_t size) override {
    NewFile* file = Held(fd);
    if (file == nullptr) return next().Truncate(fd, size);
    file->size = size;
    file->sized = true;
    return 0;
  }

  int ReadAt(int fd, void* buffer, std::size_t count, std::uint64_t offset,
             std::size_t* done) override {
    // The conversion never reads a new file; what it wrote is nowhere.
    if (Held(fd) != nullptr) return EBADF;
    return next().ReadAt(fd, buffer, count, offset, done);
  }

  int WriteAt(int fd, const void* buffer, std::size_t count, std::uint64_t offset,
              std::size_t* done) override {
    NewFile* file = Held(fd);
    if (file == nullptr) return next().WriteAt(fd, buffer, count, offset, done);
    Compare(*file, static_cast<const std::uint8_t*>(buffer), count, offset);
    file->size = std::max(file->size, offset + count);
    *done = count;
    // Whoever takes the differences has had enough: the run stops here.
    return out_.stopped() ? ECANCELED : 0;
  }

  // Nothing was written, so there is nothing to hand to the device: not
  // for a new file, and not for the folder, whose entries did not change.
  int Sync(int) override { return 0; }

  int Stat(int fd, FileInfo* info) override {
    NewFile* file = Held(fd);
    if (file == nullptr) return next().Stat(fd, info);
    if (file->fd >= 0 && !file->known) {
      // What the file is does not change while it is open: one fstat tells.
      int err = next().Stat(file->fd, &file->info);
      if (err != 0) return err;
      file->known = true;
      if (!file->sized) file->size = file->info.size;
      file->sized = true;
      // Whether the mark is set is the conversion's concern, not whether
      // the file is exact.
      file->info.writable_mark = true;
    }
    *info = file->info;  // for a missing file, a plain file with one link
    info->size = file->size;
    return 0;
  }

  int Close(int fd) override {
    NewFile* file = Held(fd);
    if (file == nullptr) return next().Close(fd);
    file->open = false;
    if (file->fd >= 0) {
      if (!file->unreadable) {
        FileInfo info;
        int err = Robust([&] { return next().Stat(file->fd, &info); });
        if (err != 0) Unreadable(*file, err);
        file->have_size = info.size;
      }
      next().Close(file->fd);  // read-only, not retried: nothing is lost when it fails
      file->fd = -1;
    }
    return 0;
  }

 private:
  NewFile* Named(const std::string& path) {
    for (NewFile& file : files_) {
      if (file.name == path) return &file;
    }
    return nullptr;
  }

  NewFile* Held(int fd) {
    for (NewFile& file : files_) {
      if (file.open && file.handle == fd) return &file;
    }
    return nullptr;
  }

  // A descriptor that no open returns: the OS's are never negative.
  int Virtual(NewFile& file, int* fd) {
    file.open = true;
    file.handle = -2 - static_cast<int>(&file - files_.data());
    file.sized = true;
    file.size = 0;
    *fd = file.handle;
    return 0;
  }

  // The file stays open, unread, until the conversion closes it: its
  // descriptor is the conversion's handle, which no other open may get.
  void Unreadable(NewFile& file, int err) {
    file.unreadable = true;
    out_.Add({file.Role(), "", "cannot be read: " + IoErrorMessage(IoCodeOfFailure(err)), ""});
  }

  // One read of the record at offset in the existing file; a record that
  // is not there whole is counted by the sizes at the end.
  void Compare(NewFile& file, const std::uint8_t* want, std::size_t count,
               std::uint64_t offset) {
    const RecordLayout& layout = *file.layout;
    if (file.fd < 0 || file.unreadable || count != layout.size) return;
    std::size_t done = 0;
    int err = Robust([&] { return next().ReadAt(file.fd, have_.data(), count, offset, &done); });
    if (err != 0) {
      Unreadable(file, err);
      return;
    }
    if (done < count || std::memcmp(have_.data(), want, count) == 0) return;
    std::string where =
        "new " + RecordWord(layout) + " record " + std::to_string(offset / layout.size);
    for (const FieldLayout& field : layout.fields) {
      CompareField(field, have_.data(), want, where, out_);
    }
  }

  Differences& out_;
  std::array<NewFile, 3> files_;
  std::array<std::uint8_t, std::max({kIndexRecordSize, kAlbumRecord12Size, kSongRecord12Size})>
      have_{};
};

// The sizes of a file that the conversion has written whole; returns the
// conversion's record count.
std::int64_t CompareSize(const NewFile& file, Differences& out) {
  const std::uint64_t size = file.layout->size;
  const auto want_count = static_cast<std::int64_t>(file.size / size);
  if (file.missing) {
    out.Add({file.Role(), "", "missing",
             "the conversion writes " + Plural(want_count, "record", "records")});
    return want_count;
  }
  if (file.unreadable) return want_count;  // said so already
  const auto have_count = static_cast<std::int64_t>(file.have_size / size);
  if (file.have_size % size != 0) {
    out.Add({file.Role(), "",
             "ends in a partial record of " +
                 Plural(static_cast<std::int64_t>(file.have_size % size), "byte", "bytes"),
             "a record has " + std::to_string(size)});
  }
  if (have_count != want_count) {
    std::string detail = have_count < want_count
                             ? "records " + std::to_string(have_count) + " on are missing"
                             : "records " + std::to_string(want_count) + " on are extra";
    out.Add({file.Role(), "",
             "has " + Plural(have_count, "record", "records") + " where the conversion " +
                 "writes " + std::to_string(want_count),
             detail});
  }
  return want_count;
}

// A conversion that fails: at an old file (or its records) it is the old
// collection's fault; at a new file, the new file's.
void AddFailedRun(const FileSet& files, const Exception& error, Differences& out) {
  std::optional<FailedFile> failed = FailedFileOf(files, error);
  if (!failed) {
    out.Add({"old collection", "", error.Message(),
             "its conversion fails, so no new files are exact"});
    return;
  }
  const bool old_file = IsOldRole(failed->role);
  std::string where = std::string(RoleName(failed->role)) + " " + PathFileName(failed->name);
  if (old_file) where = "old collection: " + where;
  std::string detail = failed->hint.empty() ? "" : failed->hint + "; ";
  detail += old_file ? "its conversion fails, so no new files are exact"
                     : "the conversion fails at it, so no new files are exact";
  out.Add({where, "", error.Message(), detail});
}

}  // namespace

VerifyReport VerifyCollection(const std::string& folder, const std::string& bare_name,
                              const DifferenceSink& sink) {
  VerifyReport report;
  Differences out(sink);
  VerifyingLayer layer(Os(), BuildCollectionNames(folder, bare_name), out);
  FileSet files;
  bool converted = false;
  try {
    ScopedOsLayer scoped(layer);
    ConversionRun(files, folder, bare_name, nullptr);
    converted = true;
  } catch (const Exception& e) {
    if (!out.stopped()) AddFailedRun(files, e, out);
  }
  if (converted) {
    std::int64_t* counts[] = {&report.index_records, &report.albums, &report.songs};
    for (std::size_t i = 0; i < layer.files().size(); ++i) {
      *counts[i] = CompareSize(layer.files()[i], out);
    }
  }
  report.differences = out.count();
  report.stopped = out.stopped();
  return report;
}

std::string VerifySummary(std::string_view path, const VerifyReport& report) {
  std::string line = EscapeControls(path);
  if (report.differences == 0) {
    return line + ": exact: " + Plural(report.index_records, "index record", "index records") +
           ", " + Plural(report.albums, "album", "albums") + " and " +
           Plural(report.songs, "song", "songs") + ".";
  }
  return line + ": " + Plural(report.differences, "difference", "differences") +
         " from the conversion of the old files.";
}

bool VerifyPaths(const std::vector<std::string>& paths, std::ostream& out) {
  bool all_exact = true;
  for (const std::string& path : paths) {
    VerifyReport report =
        VerifyCollection(PathFolder(path), PathFileName(path), [&](const Problem& difference) {
          out << ProblemLine(path, difference) << "\n";
          return static_cast<bool>(out);
        });
    if (!out) return false;
    out << VerifySummary(path, report) << "\n" << std::flush;
    if (!out) return false;
    if (report.differences != 0) all_exact = false;
  }
  return all_exact;
}

}  // namespace zelvo
