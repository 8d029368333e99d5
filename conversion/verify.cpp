#include "conversion/verify.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <utility>

#include "conversion/check.h"
#include "conversion/collection_files.h"
#include "conversion/conversion.h"
#include "conversion/file_set.h"
#include "conversion/new_files.h"
#include "conversion/passes.h"
#include "conversion/run_failure.h"
#include "conversion/wording.h"
#include "storage/errors.h"
#include "storage/path.h"
#include "storage/record_file.h"

namespace zelvo {
namespace {

// A field's bytes in a difference, as they stand: the line shows them.
std::string Quote(std::string_view bytes) {
  std::string quoted;
  quoted.reserve(bytes.size() + 2);
  quoted.append(1, '\'').append(bytes).append(1, '\'');
  return quoted;
}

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

// What the verification knows of one new file.
struct Compared {
  const RecordLayout* layout = nullptr;
  RecordFile* file = nullptr;   // open for reading when the file is there and readable
  bool missing = false;         // no file has the name
  bool unreadable = false;      // the file could not be read: not compared
  std::int32_t count = 0;       // the records that the conversion has appended
  std::uint64_t have_size = 0;  // the file's size at the end of the run

  std::string Role() const { return RoleAndName(layout->role, file->name()); }
  bool Readable() const { return file->state() == RecordFile::State::kOpen && !unreadable; }
};

// The verification's new files: the files that are there are opened for
// reading as the conversion would open them (what it refuses is refused),
// and each record that the conversion appends is compared with the bytes at
// its place.  Nothing is created, emptied, locked or written; a missing file
// stands as an empty one.
class Comparer final : public NewFiles {
 public:
  explicit Comparer(Differences& out) : out_(out) {}

  const std::array<Compared, 3>& files() const { return files_; }

  void Open(FileSet& files, const CollectionNames& names) override {
    for (std::size_t i = 0; i < files_.size(); ++i) {
      Compared& compared = files_[i];
      const FileRole role = kNewRoles[i];
      compared.layout = &LayoutOf(role);
      compared.file = &OpenInSet(files, names, role, OpenToCompare);
      std::optional<EInOutError> error = TakeIoError();
      if (!error) continue;
      const std::int32_t code = error->Code();
      const bool refused = error->Source().refusal != OpenRefusal::kNone;
      if (code == io::kFileNotFound && !refused) {
        compared.missing = true;  // a free name would become an empty file
      } else if (refused || code == io::kPathNotFound || code == io::kTooManyOpenFiles) {
        // What the conversion meets too: a link, no plain file, a missing
        // folder, too few handles.
        throw *std::move(error);
      } else {
        // Write permission without read permission, say: the conversion
        // could replace the file, but it cannot be compared.
        Unreadable(compared, code);
      }
    }
  }

  std::int32_t RecordCount(NewFile which) override { return At(which).count; }

  void Append(NewFile which, const void* record) override {
    Compared& compared = At(which);
    if (compared.Readable()) Compare(compared, static_cast<const std::uint8_t*>(record));
    ++compared.count;
  }

  void Finish() override {
    for (Compared& compared : files_) {
      if (!compared.Readable()) continue;
      std::int64_t size = FileSizeInBytes(*compared.file);
      if (std::optional<EInOutError> error = TakeIoError()) {
        Unreadable(compared, error->Code());
      } else {
        compared.have_size = static_cast<std::uint64_t>(size);
      }
      ReleaseRecordFile(*compared.file);  // read only: nothing is lost when it fails
    }
  }

  // Whoever takes the differences has had enough: the run stops.
  bool Stopped() const override { return out_.stopped(); }

 private:
  Compared& At(NewFile which) { return files_[static_cast<std::size_t>(which)]; }

  // The file stays open, unread, until the run ends.
  void Unreadable(Compared& compared, std::int32_t code) {
    compared.unreadable = true;
    out_.Add({compared.Role(), "", "cannot be read: " + IoErrorMessage(code), ""});
  }

  // One read of the record at the place where the conversion appends want;
  // a record that is not there whole is counted by the sizes at the end.
  void Compare(Compared& compared, const std::uint8_t* want) {
    const RecordLayout& layout = *compared.layout;
    SeekRecord(*compared.file, compared.count);
    ReadRecord(*compared.file, have_.data());
    if (PendingIoError != 0) [[unlikely]] {
      const std::int32_t code = TakeIoError()->Code();
      if (code != io::kReadBeyondEnd) Unreadable(compared, code);
      return;
    }
    if (std::memcmp(have_.data(), want, layout.size) == 0) return;
    std::string where =
        "new " + std::string(layout.kind) + " record " + std::to_string(compared.count);
    for (const FieldLayout& field : layout.fields) {
      CompareField(field, have_.data(), want, where, out_);
    }
  }

  Differences& out_;
  std::array<Compared, 3> files_;
  std::array<std::uint8_t, std::max({kIndexRecordSize, kAlbumRecord12Size, kSongRecord12Size})>
      have_{};
};

// The sizes of a file that the conversion has written whole; returns the
// conversion's record count.
std::int64_t CompareSize(const Compared& file, Differences& out) {
  const std::uint64_t size = file.layout->size;
  const std::int64_t want_count = file.count;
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
// collection's fault; at a new file, the new file's.  A field of the old
// index that it stopped at is named, with what it holds and points at.
void AddFailedRun(const Exception& error, const CollectionNames& names,
                  const ConversionSummary& summary, Differences& out) {
  std::optional<FailedFile> failed = FailedFileOfError(error, names.OldIndex);
  if (failed && summary.stopped_at) {
    const Problem& at = *summary.stopped_at;
    const std::string place = at.where + (at.field.empty() ? "" : ", " + at.field) +
                              (at.detail.empty() ? "" : ": " + at.detail);
    const bool field_at_fault = dynamic_cast<const EInOutError*>(&error) == nullptr;
    failed->hint = field_at_fault || failed->hint.empty() ? place : failed->hint + "; " + place;
  }
  if (!failed) {
    out.Add(
        {"old collection", "", error.Message(), "its conversion fails, so no new files are exact"});
    return;
  }
  const bool old_file = IsOldRole(failed->role);
  std::string where = RoleAndName(failed->role, failed->name);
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
  Comparer comparer(out);
  // What the salvage leaves out is listed, not a difference.
  LeaveOutPolicy leave_out([&](const PassProblem& problem) {
    ++report.left_out;
    if (sink) sink(DescribePassProblem(problem));
  });
  FileSet files;
  ConversionSummary summary;
  bool converted = false;
  try {
    ConversionRun(files, folder, bare_name, nullptr, &summary, salvage ? &leave_out : nullptr,
                  &comparer);
    converted = !out.stopped();  // a stopped run wrote only part of the files
  } catch (const Exception& e) {
    if (!out.stopped()) AddFailedRun(e, names, summary, out);
  }
  if (converted) {
    std::int64_t* counts[] = {&report.index_records, &report.albums, &report.songs};
    for (std::size_t i = 0; i < comparer.files().size(); ++i) {
      *counts[i] = CompareSize(comparer.files()[i], out);
    }
  }
  report.old_index_records = summary.index_records;
  report.differences = out.count();
  report.stopped = out.stopped();
  return report;
}

}  // namespace zelvo
