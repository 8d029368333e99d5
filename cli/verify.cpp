#include "cli/verify.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

#include "cli/check.h"
#include "cli/record_layouts.h"
#include "cli/run_failure.h"
#include "cli/wording.h"
#include "conversion/conversion.h"
#include "conversion/file_set.h"
#include "conversion/passes.h"
#include "storage/display_text.h"
#include "storage/errors.h"
#include "storage/os.h"
#include "storage/path.h"
#include "storage/record_file.h"

namespace zelvo {
namespace {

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
  explicit Differences(const ProblemSink& sink) : sink_(sink) {}

  void Add(const Problem& difference) {
    ++count_;
    if (sink_ && !stopped_ && !sink_(difference)) stopped_ = true;
  }
  std::int64_t count() const { return count_; }
  bool stopped() const { return stopped_; }

 private:
  const ProblemSink& sink_;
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

// What the conversion sees of one new file, and what it found there.
struct NewFile {
  const RecordLayout* layout = nullptr;
  std::string name;             // as the conversion names it, folder and all
  bool open = false;            // the conversion holds it now, as handle
  FileHandle handle = 0;        // the conversion's handle: real or virtual
  bool real = false;            // the existing file is open, read-only, as handle
  bool missing = false;         // no file has the name
  bool unreadable = false;      // the existing file could not be read: not compared
  bool sized = false;           // size is known: the file's own until the conversion empties it
  std::uint64_t size = 0;       // the size the conversion has given it
  std::uint64_t have_size = 0;  // the existing file's size when the conversion closed it
  bool known = false;           // info holds what the layer said of the existing file
  FileInfo info;

  std::string Role() const { return std::string(layout->role) + " " + BareFileName(name); }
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
      if (file.real) next().Close(file.handle);  // read-only: nothing is lost when it fails
    }
  }
  VerifyingLayer(const VerifyingLayer&) = delete;
  VerifyingLayer& operator=(const VerifyingLayer&) = delete;

  const std::array<NewFile, 3>& files() const { return files_; }

  std::int32_t Open(const std::string& path, OpenMode mode, FileHandle* handle, bool* created,
                    OpenRefusal* why) override {
    NewFile* file = Named(path);
    if (file == nullptr) return next().Open(path, mode, handle, created, why);
    // Read-only, but otherwise as the conversion opens it: a link is
    // refused, and a FIFO or a device opens at once, to be refused by what
    // the layer says of it.
    *created = false;
    std::int32_t code = next().Open(path, OpenMode::kReadNoLink, handle, created, why);
    if (code == 0) {
      file->real = true;
      file->open = true;
      file->handle = *handle;
      return 0;
    }
    if (code == io::kFileNotFound) {
      // A free name would become an empty file.
      file->missing = true;
      *created = true;
      return Virtual(*file, handle);
    }
    // What the conversion meets too: a link, no plain file, a missing
    // folder, too few handles.
    if (*why != OpenRefusal::kNone || code == io::kPathNotFound || code == io::kTooManyOpenFiles) {
      return code;
    }
    // Write permission without read permission, say: the conversion could
    // replace the file, but verify cannot read it.
    Unreadable(*file, code);
    return Virtual(*file, handle);
  }

  std::int32_t Lock(FileHandle handle) override {
    return Held(handle) != nullptr ? 0 : next().Lock(handle);
  }

  // A run that gives up removes what it created; nothing was.
  std::int32_t Remove(const std::string& path, const FileId& id) override {
    return Named(path) != nullptr ? 0 : next().Remove(path, id);
  }

  std::int32_t Truncate(FileHandle handle, std::uint64_t size) override {
    NewFile* file = Held(handle);
    if (file == nullptr) return next().Truncate(handle, size);
    file->size = size;
    file->sized = true;
    return 0;
  }

  std::int32_t ReadAt(FileHandle handle, void* buffer, std::size_t count, std::uint64_t offset,
                      std::size_t* done) override {
    // The conversion never reads a new file; what it wrote is nowhere.
    if (Held(handle) != nullptr) return io::kGeneralFailure;
    return next().ReadAt(handle, buffer, count, offset, done);
  }

  std::int32_t WriteAt(FileHandle handle, const void* buffer, std::size_t count,
                       std::uint64_t offset, std::size_t* done) override {
    NewFile* file = Held(handle);
    if (file == nullptr) return next().WriteAt(handle, buffer, count, offset, done);
    Compare(*file, static_cast<const std::uint8_t*>(buffer), count, offset);
    file->size = std::max(file->size, offset + count);
    *done = count;
    // Whoever takes the differences has had enough: the run stops here.
    return out_.stopped() ? io::kGeneralFailure : 0;
  }

  // Nothing was written, so there is nothing to hand to the device: not
  // for a new file, and not for the folder, whose entries did not change.
  std::int32_t Sync(FileHandle handle) override {
    return Held(handle) != nullptr ? 0 : next().Sync(handle);
  }
  std::int32_t SyncFolderOf(const std::string&) override { return 0; }

  std::int32_t Stat(FileHandle handle, FileInfo* info) override {
    NewFile* file = Held(handle);
    if (file == nullptr) return next().Stat(handle, info);
    if (file->real && !file->known) {
      // What the file is does not change while it is open: one look tells.
      std::int32_t code = next().Stat(file->handle, &file->info);
      if (code != 0) return code;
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

  // The size the conversion has given the file; the existing file's own
  // until the conversion empties it.
  std::int32_t Size(FileHandle handle, std::uint64_t* size) override {
    NewFile* file = Held(handle);
    if (file == nullptr) return next().Size(handle, size);
    if (file->real && !file->sized) {
      std::int32_t code = next().Size(file->handle, &file->size);
      if (code != 0) return code;
      file->sized = true;
    }
    *size = file->size;
    return 0;
  }

  std::int32_t Close(FileHandle handle) override {
    NewFile* file = Held(handle);
    if (file == nullptr) return next().Close(handle);
    file->open = false;
    if (file->real) {
      if (!file->unreadable) {
        FileInfo info;
        std::int32_t code = next().Stat(file->handle, &info);
        if (code != 0) Unreadable(*file, code);
        file->have_size = info.size;
      }
      next().Close(file->handle);  // read-only: nothing is lost when it fails
      file->real = false;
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

  NewFile* Held(FileHandle handle) {
    for (NewFile& file : files_) {
      if (file.open && file.handle == handle) return &file;
    }
    return nullptr;
  }

  // A handle that no open returns: no layer's are below -1.
  std::int32_t Virtual(NewFile& file, FileHandle* handle) {
    file.open = true;
    file.handle = -2 - static_cast<FileHandle>(&file - files_.data());
    file.sized = true;
    file.size = 0;
    *handle = file.handle;
    return 0;
  }

  // The file stays open, unread, until the conversion closes it.
  void Unreadable(NewFile& file, std::int32_t code) {
    file.unreadable = true;
    out_.Add({file.Role(), "", "cannot be read: " + IoErrorMessage(code), ""});
  }

  // One read of the record at offset in the existing file; a record that
  // is not there whole is counted by the sizes at the end.
  void Compare(NewFile& file, const std::uint8_t* want, std::size_t count, std::uint64_t offset) {
    const RecordLayout& layout = *file.layout;
    if (!file.real || file.unreadable || count != layout.size) return;
    std::size_t done = 0;
    std::int32_t code = next().ReadAt(file.handle, have_.data(), count, offset, &done);
    if (code != 0) {
      Unreadable(file, code);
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
             "the conversion writes " + CountOf(want_count, "record", "records")});
    return want_count;
  }
  if (file.unreadable) return want_count;  // said so already
  const auto have_count = static_cast<std::int64_t>(file.have_size / size);
  if (file.have_size % size != 0) {
    out.Add({file.Role(), "",
             "ends in a partial record of " +
                 CountOf(static_cast<std::int64_t>(file.have_size % size), "byte", "bytes"),
             "a record has " + std::to_string(size)});
  }
  if (have_count != want_count) {
    std::string detail = have_count < want_count
                             ? "records " + std::to_string(have_count) + " on are missing"
                             : "records " + std::to_string(want_count) + " on are extra";
    out.Add({file.Role(), "",
             "has " + CountOf(have_count, "record", "records") + " where the conversion " +
                 "writes " + std::to_string(want_count),
             detail});
  }
  return want_count;
}

// A conversion that fails: at an old file (or its records) it is the old
// collection's fault; at a new file, the new file's.
void AddFailedRun(const Exception& error, const CollectionNames& names, Differences& out) {
  std::optional<FailedFile> failed = FailedFileOfError(error, names.OldIndex);
  if (!failed) {
    out.Add(
        {"old collection", "", error.Message(), "its conversion fails, so no new files are exact"});
    return;
  }
  const bool old_file = IsOldRole(failed->role);
  std::string where = std::string(RoleName(failed->role)) + " " + BareFileName(failed->name);
  if (old_file) where = "old collection: " + where;
  std::string detail = failed->hint.empty() ? "" : failed->hint + "; ";
  detail += old_file ? "its conversion fails, so no new files are exact"
                     : "the conversion fails at it, so no new files are exact";
  out.Add({where, "", error.Message(), detail});
}

}  // namespace

VerifyReport VerifyCollection(const std::string& folder, const std::string& bare_name,
                              const ProblemSink& sink, bool salvage) {
  VerifyReport report;
  Differences out(sink);
  const CollectionNames names = BuildCollectionNames(folder, bare_name);
  VerifyingLayer layer(Os(), names, out);
  // What the salvage leaves out is listed, not a difference.
  LeaveOutPolicy leave_out([&](const PassProblem& problem) {
    ++report.left_out;
    if (sink) sink(DescribePassProblem(problem));
  });
  FileSet files;
  bool converted = false;
  try {
    ScopedOsLayer scoped(layer);
    ConversionRun(files, folder, bare_name, nullptr, nullptr, salvage ? &leave_out : nullptr);
    converted = true;
  } catch (const Exception& e) {
    if (!out.stopped()) AddFailedRun(e, names, out);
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

std::string VerifySummary(std::string_view path, const VerifyReport& report, bool salvage) {
  std::string line = EscapeControls(path);
  std::string left_out = salvage ? ", " + LeftOutCount(report.left_out) : "";
  if (report.differences == 0) {
    return line + ": exact: " + CountOf(report.index_records, "index record", "index records") +
           ", " + CountOf(report.albums, "album", "albums") + " and " +
           CountOf(report.songs, "song", "songs") + left_out + ".";
  }
  return line + ": " + CountOf(report.differences, "difference", "differences") + " from the " +
         (salvage ? "salvage" : "conversion") + " of the old files" + left_out + ".";
}

}  // namespace zelvo
