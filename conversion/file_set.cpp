// The base name, the six file names and opening and closing the file set.
#include "conversion/file_set.h"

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

// A new file is never one of the old ones under another name.
void OpenNewApart(FileSet& files, RecordFile& file, const std::string& path,
                  std::uint32_t record_size) {
  const RecordFile* const old_files[] = {&files.OldIndex, &files.OldAlbum, &files.OldSong};
  AssignName(file, path);
  OpenNew(file, record_size, old_files);
  CheckIo();
}

}  // namespace

// Each old file is a file of its own: one reached again through a link
// would be read in two roles.
void OpenOldFile(FileSet& files, RecordFile& file, const std::string& path,
                 std::uint32_t record_size) {
  const RecordFile* const old_files[] = {&files.OldIndex, &files.OldAlbum, &files.OldSong};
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
  names.OldIndex = JoinPath(folder, BuildFileName<kOldNameBytes>(base, ".ndx"));
  names.OldAlbum = JoinPath(folder, BuildFileName<kOldNameBytes>(base, ".alb"));
  names.OldSong = JoinPath(folder, BuildFileName<kOldNameBytes>(base, ".sng"));
  names.NewIndex = JoinPath(folder, BuildFileName<kNewNameBytes>(base, ".dx"));
  names.NewAlbum = JoinPath(folder, BuildFileName<kNewNameBytes>(base, ".cd"));
  names.NewSong = JoinPath(folder, BuildFileName<kNewNameBytes>(base, ".sg"));
  return names;
}

void OpenOldFiles(FileSet& files, const CollectionNames& names) {
  OpenOldFile(files, files.OldIndex, names.OldIndex, kIndexRecordSize);
  OpenOldFile(files, files.OldAlbum, names.OldAlbum, kAlbumRecord10Size);
  OpenOldFile(files, files.OldSong, names.OldSong, kSongRecord10Size);
}

void CreateNewFiles(FileSet& files, const CollectionNames& names) {
  try {
    OpenNewApart(files, files.NewIndex, names.NewIndex, kIndexRecordSize);
    OpenNewApart(files, files.NewAlbum, names.NewAlbum, kAlbumRecord12Size);
    OpenNewApart(files, files.NewSong, names.NewSong, kSongRecord12Size);
    // Only once all three are open and locked is any of them emptied, so
    // that a run that cannot start leaves every existing file as it was.
    for (RecordFile* file : {&files.NewIndex, &files.NewAlbum, &files.NewSong}) {
      EmptyRecordFile(*file);
      CheckIo();
    }
  } catch (...) {
    // Nor does it leave the files it made: they hold nothing yet.
    for (RecordFile* file : {&files.NewIndex, &files.NewAlbum, &files.NewSong}) {
      RemoveCreatedFile(*file);
    }
    throw;
  }
}

void CloseFileSet(FileSet& files) {
  for (RecordFile* file : {&files.OldIndex, &files.OldAlbum, &files.OldSong}) {
    CloseRecordFile(*file);
    CheckIo();
  }
  // "klaar" means on the device: each new file's records, then the folder's
  // entries for the files the run created.
  for (RecordFile* file : {&files.NewIndex, &files.NewAlbum, &files.NewSong}) {
    FlushRecordFile(*file);
    CheckIo();
    CloseRecordFile(*file);
    CheckIo();
  }
  FlushFolderOf(files.NewIndex);
  CheckIo();
}

void AppendRecord(RecordFile& file, const void* record) {
  std::int32_t end = RecordCount(file);
  CheckIo();
  SeekRecord(file, end);
  CheckIo();
  WriteRecord(file, record);
  CheckIo();
}

std::int32_t NextSongNo(FileSet& files) {
  std::int32_t count = RecordCount(files.NewSong);
  CheckIo();
  CheckFirstSongLimit(count);
  return count;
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
