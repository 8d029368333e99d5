// The base name, the six file names and opening and closing the file set.
#include "conversion/file_set.h"

#include "conversion/collection_files.h"

#include "storage/decimal.h"
#include "storage/path.h"

namespace zelvo {
namespace {

// The names' fields: the base name and the extension, with its dot, of an
// old file (four bytes) or a new one (three), so that no cut shortens one.
constexpr std::size_t kOldNameBytes = kBaseNameBytes + 4;
constexpr std::size_t kNewNameBytes = kBaseNameBytes + 3;

template <std::size_t N>
std::string BuildFileName(const BaseName& base, std::string_view extension) {
  CountedString<N> name;
  CountedText suffix;
  CopyCounted(name, base);
  TextToCounted(suffix, 255, extension);
  AppendWithCut(name, N, suffix);
  return CountedToText(name);
}

// The name of the file of role, in names or in names being built.
template <typename Names>
auto& NameIn(Names& names, FileRole role) {
  switch (role) {
    case FileRole::kOldIndex: return names.OldIndex;
    case FileRole::kOldAlbum: return names.OldAlbum;
    case FileRole::kOldSong: return names.OldSong;
    case FileRole::kNewIndex: return names.NewIndex;
    case FileRole::kNewAlbum: return names.NewAlbum;
    case FileRole::kNewSong:
    case FileRole::kNone: break;
  }
  return names.NewSong;
}

}  // namespace

const std::string& NameOf(const CollectionNames& names, FileRole role) {
  return NameIn(names, role);
}

RecordFile& OpenInSet(FileSet& files, const CollectionNames& names, FileRole role, OpenWay open) {
  const RecordFile* const old_files[] = {&files.OldIndex, &files.OldAlbum, &files.OldSong};
  RecordFile& file = FileOf(files, role);
  AssignName(file, NameOf(names, role));
  open(file, RecordSizeOf(role), std::span<const RecordFile* const>(old_files));
  return file;
}

BaseName DeriveBaseName(const std::string& bare_name) {
  // The first eight characters, never part of one (LeadingCharacterBytes
  // says where they end); the first dot, a byte of its own in UTF-8 too,
  // then ends them where it comes first.
  CountedText whole;
  BaseName base;
  TextToCounted(
      whole, 255,
      std::string_view(bare_name).substr(0, LeadingCharacterBytes(bare_name, kBaseNameCharacters)));
  CopyWithCut(base, kBaseNameBytes, whole);
  std::int32_t dot = PositionOf(".", bare_name);
  if (dot != 0) {
    DeleteRange(base, dot, static_cast<std::int32_t>(bare_name.size()) - dot + 1);
  }
  return base;
}

CollectionNames BuildCollectionNames(const std::string& folder, const std::string& bare_name) {
  BaseName base = DeriveBaseName(bare_name);
  CollectionNames names;
  for (FileRole role : kOldRoles) {
    NameIn(names, role) =
        JoinPath(folder, BuildFileName<kOldNameBytes>(base, LayoutOf(role).extension));
  }
  for (FileRole role : kNewRoles) {
    NameIn(names, role) =
        JoinPath(folder, BuildFileName<kNewNameBytes>(base, LayoutOf(role).extension));
  }
  return names;
}

void CloseOldFiles(FileSet& files) {
  for (FileRole role : kOldRoles) {
    CloseRecordFile(FileOf(files, role));
    CheckIo();
  }
}

void CheckFirstSongLimit(std::int64_t first_song) {
  if (first_song > kMaxFirstSongNo) {
    throw ELimitError(ELimitError::Limit::kFirstSongNo, SongLimitMessage(first_song));
  }
}

std::string AlbumLimitMessage(std::int64_t index_records) {
  return "Too many albums for version 1.2x: " + std::to_string(index_records) + " (at most " +
         IntegerToText(kMaxAlbums) + ")";
}

std::string SongLimitMessage(std::int64_t first_song) {
  return "Too many songs for version 1.2x: album starts at song " + std::to_string(first_song) +
         " (at most " + IntegerToText(kMaxFirstSongNo) + ")";
}

void ReleaseFileSet(FileSet& files) noexcept {
  for (const RecordLayout& file : kCollectionFiles) ReleaseRecordFile(FileOf(files, file.role));
}

}  // namespace zelvo
