#include "cli/verify.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "cli/record_layouts.h"
#include "conversion/conversion.h"
#include "conversion/file_set.h"
#include "storage/decimal.h"
#include "storage/errors.h"

namespace zelvo {
namespace {

namespace fs = std::filesystem;

// A scratch folder that goes with everything in it.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::string pattern = (fs::temp_directory_path() / "zelvo-verify-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~ScratchFolder() {
    std::error_code ignored;
    if (!path_.empty()) fs::remove_all(path_, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

bool ReadWhole(const std::string& path, std::string* bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream all;
  all << in.rdbuf();
  *bytes = all.str();
  return true;
}

bool WriteWhole(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// The old file the conversion opens for a name: the name itself, or else the
// one file of its folder that has the name but for ASCII case.
std::string ResolveOldName(const std::string& name) {
  std::error_code error;
  if (fs::exists(name, error)) return name;
  fs::path path(name);
  fs::path folder = path.parent_path().empty() ? fs::path(".") : path.parent_path();
  std::string found;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
    if (!EqualIgnoringAsciiCase(entry.path().filename().string(), path.filename().string())) {
      continue;
    }
    if (!found.empty()) return name;  // ambiguous: the conversion opens none
    found = entry.path().string();
  }
  return found.empty() ? name : found;
}

std::string Plural(std::int64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The record-kind word of a new file's records: "index", "album", "song".
std::string RecordWord(const RecordLayout& layout) {
  if (&layout == &NewIndexLayout()) return "index";
  if (&layout == &NewAlbumLayout()) return "album";
  return "song";
}

void CompareField(const FieldLayout& field, const std::uint8_t* have, const std::uint8_t* want,
                  const std::string& where, std::vector<Problem>* out) {
  if (std::memcmp(have + field.offset, want + field.offset, field.width) == 0) return;
  std::string message;
  switch (field.kind) {
    case FieldLayout::Kind::kText: {
      bool have_long = false, want_long = false;
      std::string_view a = FieldText(field, have, &have_long);
      std::string_view b = FieldText(field, want, &want_long);
      if (a != b || have_long != want_long) {
        message = "holds " + QuoteBytes(a) + " where the conversion writes " + QuoteBytes(b);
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
  out->push_back({where, std::string(field.name), message, ""});
}

// Compares one new file with the conversion's; returns the conversion's
// record count.
std::int64_t CompareFile(const RecordLayout& layout, const std::string& name,
                         const std::string& want, std::vector<Problem>* out) {
  std::string role = std::string(layout.role) + " " + PathFileName(name);
  const std::size_t size = layout.size;
  std::int64_t want_count = static_cast<std::int64_t>(want.size() / size);
  std::string have;
  if (!ReadWhole(name, &have)) {
    out->push_back(
        {role, "", "missing", "the conversion writes " + Plural(want_count, "record", "records")});
    return want_count;
  }
  std::int64_t have_count = static_cast<std::int64_t>(have.size() / size);
  if (have.size() % size != 0) {
    out->push_back({role, "",
                    "ends in a partial record of " +
                        Plural(static_cast<std::int64_t>(have.size() % size), "byte", "bytes"),
                    "a record has " + std::to_string(size)});
  }
  if (have_count != want_count) {
    std::string detail = have_count < want_count
                             ? "records " + std::to_string(have_count) + " on are missing"
                             : "records " + std::to_string(want_count) + " on are extra";
    out->push_back({role, "",
                    "has " + Plural(have_count, "record", "records") + " where the conversion " +
                        "writes " + std::to_string(want_count),
                    detail});
  }
  std::int64_t common = std::min(have_count, want_count);
  for (std::int64_t r = 0; r < common; ++r) {
    auto* a = reinterpret_cast<const std::uint8_t*>(have.data()) + r * size;
    auto* b = reinterpret_cast<const std::uint8_t*>(want.data()) + r * size;
    if (std::memcmp(a, b, size) == 0) continue;
    std::string where = "new " + RecordWord(layout) + " record " + std::to_string(r);
    for (const FieldLayout& field : layout.fields) CompareField(field, a, b, where, out);
  }
  return want_count;
}

}  // namespace

std::string QuoteBytes(std::string_view bytes) {
  static const char kHex[] = "0123456789abcdef";
  std::string quoted = "'";
  for (char c : bytes) {
    auto u = static_cast<unsigned char>(c);
    if (u >= 0x20 && u < 0x7f && u != '\\') {
      quoted += c;
    } else {
      quoted += "\\x";
      quoted += kHex[u >> 4];
      quoted += kHex[u & 15];
    }
  }
  return quoted + "'";
}

VerifyReport VerifyCollection(const std::string& folder, const std::string& bare_name) {
  VerifyReport report;
  CollectionNames names = BuildCollectionNames(folder, bare_name);
  ScratchFolder scratch;
  if (scratch.path().empty()) {
    report.differences.push_back({"", "", "no temporary folder for the conversion", ""});
    return report;
  }
  // The copies carry the names as built, so the conversion there finds them
  // at once; a missing old file stays missing.
  for (const std::string* old : {&names.OldIndex, &names.OldAlbum, &names.OldSong}) {
    std::string bytes;
    if (ReadWhole(ResolveOldName(*old), &bytes)) {
      WriteWhole(scratch.path() + "/" + PathFileName(*old), bytes);
    }
  }
  FileSet files;
  try {
    ConversionRun(files, scratch.path(), bare_name, nullptr);
  } catch (const Exception& e) {
    report.differences.push_back(
        {"old collection", "", e.Message(), "its conversion fails, so no new files are exact"});
    return report;
  }
  CollectionNames fresh = BuildCollectionNames(scratch.path(), bare_name);
  struct {
    const RecordLayout& layout;
    const std::string& name;
    const std::string& fresh;
    std::int64_t* count;
  } kinds[] = {
      {NewIndexLayout(), names.NewIndex, fresh.NewIndex, &report.index_records},
      {NewAlbumLayout(), names.NewAlbum, fresh.NewAlbum, &report.albums},
      {NewSongLayout(), names.NewSong, fresh.NewSong, &report.songs},
  };
  for (auto& kind : kinds) {
    std::string want;
    ReadWhole(kind.fresh, &want);
    *kind.count = CompareFile(kind.layout, kind.name, want, &report.differences);
  }
  return report;
}

std::string VerifySummary(std::string_view path, const VerifyReport& report) {
  std::string line(path);
  std::size_t n = report.differences.size();
  if (n == 0) {
    return line + ": exact: " + Plural(report.index_records, "index record", "index records") +
           ", " + Plural(report.albums, "album", "albums") + " and " +
           Plural(report.songs, "song", "songs") + ".";
  }
  return line + ": " + Plural(static_cast<std::int64_t>(n), "difference", "differences") +
         " from the conversion of the old files.";
}

bool VerifyPaths(const std::vector<std::string>& paths, std::ostream& out) {
  bool all_exact = true;
  for (const std::string& path : paths) {
    VerifyReport report = VerifyCollection(PathFolder(path), PathFileName(path));
    for (const Problem& difference : report.differences) {
      out << ProblemLine(path, difference) << "\n";
    }
    out << VerifySummary(path, report) << "\n" << std::flush;
    if (!report.differences.empty()) all_exact = false;
  }
  return all_exact;
}

}  // namespace zelvo
