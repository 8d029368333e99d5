// The base name, the six file names and opening and closing the file set.
#include "conversion/file_set.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "conversion/collection_files.h"
#include "storage/decimal.h"
#include "storage/os.h"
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
  AssignName(file, NameOf(names, role), files.Folder);
  // A new file is for whom its old file is for.
  for (std::size_t i = 0; i < std::size(kNewRoles); ++i) {
    if (kNewRoles[i] == role) FollowAccessOf(file, FileOf(files, kOldRoles[i]));
  }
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

namespace {

// The names on the disk of name, in any case, among the folder's names.
std::vector<std::string> InAnyCase(const std::vector<std::string>& on_disk,
                                   const std::string& name) {
  std::vector<std::string> found;
  for (const std::string& candidate : on_disk) {
    if (EqualIgnoringAsciiCase(BareFileName(candidate), BareFileName(name))) {
      found.push_back(candidate);
    }
  }
  return found;
}

}  // namespace

void TakeNewNamesFromTheDisk(CollectionNames& names, const HeldFolder& held) {
  // One look at the folder for the old index and every name in its case.
  std::vector<std::string> asked = {names.OldIndex};
  const std::string folder = PathFolder(names.OldIndex);
  BaseName base{};
  for (FileRole role : kNewRoles) asked.push_back(NameIn(names, role));
  std::vector<std::string> on_disk;
  if (const std::int32_t code = Os().NamesInAnyCase(held.handle(), asked, &on_disk); code != 0) {
    // The folder cannot be read: the new files could not be made durable.
    const OpenRefusal why =
        code == io::kAccessDenied ? OpenRefusal::kFolderUnreadable : OpenRefusal::kNone;
    throw EInOutError(code,
                      IoErrorSource{names.NewIndex, FileRole::kNewIndex, why, FileRole::kNone, ""});
  }
  std::sort(on_disk.begin(), on_disk.end());  // whatever order the folder keeps
  const std::vector<std::string> index = InAnyCase(on_disk, names.OldIndex);
  const bool other_case = index.size() == 1 && index[0] != names.OldIndex;
  if (other_case) base = DeriveBaseName(BareFileName(index[0]));
  for (FileRole role : kNewRoles) {
    std::string& name = NameIn(names, role);
    if (other_case) {
      name = JoinPath(folder, BuildFileName<kNewNameBytes>(base, LayoutOf(role).extension));
    }
    const std::vector<std::string> found = InAnyCase(on_disk, name);
    if (found.size() > 1) {
      throw EInOutError(io::kAccessDenied, IoErrorSource{found[0], role, OpenRefusal::kTwoCases,
                                                         FileRole::kNone, found[1]});
    }
    if (found.size() == 1) name = found[0];
  }
}

void CloseOldFiles(FileSet& files) {
  for (FileRole role : kOldRoles) {
    CloseRecordFile(FileOf(files, role));
    CheckIo();
  }
}

void RaiseFirstSongLimit(std::int64_t first_song) {
  throw ELimitError(ELimitError::Limit::kFirstSongNo, SongLimitMessage(first_song));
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
  ReleaseHeldFolder(files.Folder);
}

void HoldCollectionFolder(FileSet& files, const std::string& folder, const CollectionNames& names) {
  if (const std::int32_t code = HoldFolder(files.Folder, folder); code != 0) {
    // Nothing of the collection can be reached: said of its first file.
    throw EInOutError(code, IoErrorSource{names.OldIndex, FileRole::kOldIndex, OpenRefusal::kNone,
                                          FileRole::kNone, ""});
  }
}

}  // namespace zelvo
