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

}  // namespace

// Each old file is a file of its own: one reached again through a link
// would be read in two roles.
void OpenOldFile(FileSet& files, RecordFile& file, const std::string& path,
                 std::uint32_t record_size) {
  const OldFileSet old_files = OldFilesOf(files);
  AssignName(file, path);
  OpenExisting(file, record_size, old_files);
  CheckIo();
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
  auto old_name = [&](FileRole role) {
    return JoinPath(folder, BuildFileName<kOldNameBytes>(base, LayoutOf(role).extension));
  };
  auto new_name = [&](FileRole role) {
    return JoinPath(folder, BuildFileName<kNewNameBytes>(base, LayoutOf(role).extension));
  };
  names.OldIndex = old_name(FileRole::kOldIndex);
  names.OldAlbum = old_name(FileRole::kOldAlbum);
  names.OldSong = old_name(FileRole::kOldSong);
  names.NewIndex = new_name(FileRole::kNewIndex);
  names.NewAlbum = new_name(FileRole::kNewAlbum);
  names.NewSong = new_name(FileRole::kNewSong);
  return names;
}

void CloseOldFiles(FileSet& files) {
  for (RecordFile* file : {&files.OldIndex, &files.OldAlbum, &files.OldSong}) {
    CloseRecordFile(*file);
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
  for (RecordFile* file : {&files.OldIndex, &files.OldAlbum, &files.OldSong, &files.NewIndex,
                           &files.NewAlbum, &files.NewSong}) {
    ReleaseRecordFile(*file);
  }
}

}  // namespace zelvo
