// The six files of a collection: each one's role, extension, record and
// the record's fields with their capacities.  Everything that names a
// collection's files, shows their records or compares them reads this
// table; records.h holds the records themselves.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "conversion/records.h"
#include "storage/errors.h"

namespace zelvo {

struct FieldLayout {
  enum class Kind {
    kText,   // a counted string: one length byte, then `capacity` characters
    kByte,   // one byte, shown as a number
    kBytes,  // reserved bytes, always zero when the conversion writes them
  };
  std::string_view name;
  std::size_t offset;
  std::size_t width;  // bytes in the record
  Kind kind;

  constexpr std::size_t Capacity() const { return kind == Kind::kText ? width - 1 : width; }
};

struct RecordLayout {
  FileRole role;
  std::string_view name;       // "IndexRecord", "AlbumRecord10", ...
  std::string_view extension;  // ".ndx", ".alb", ...
  std::string_view role_name;  // "old index file", ...
  std::string_view kind;       // "index", "album", "song": "new album record 3"
  std::uint32_t size;
  std::span<const FieldLayout> fields;
};

#define ZELVO_FIELD(Record, Field, kind) \
  FieldLayout { #Field, offsetof(Record, Field), sizeof(Record::Field), FieldLayout::Kind::kind }

inline constexpr std::array kIndexFields{
    ZELVO_FIELD(IndexRecord, IndexText1, kText),  ZELVO_FIELD(IndexRecord, IndexText2, kText),
    ZELVO_FIELD(IndexRecord, IndexText3, kText),  ZELVO_FIELD(IndexRecord, AlbumNo, kText),
    ZELVO_FIELD(IndexRecord, FirstSongNo, kText), ZELVO_FIELD(IndexRecord, SongCount, kText),
    ZELVO_FIELD(IndexRecord, Mark, kByte),
};

inline constexpr std::array kAlbum10Fields{
    ZELVO_FIELD(AlbumRecord10, AlbumText1, kText),  ZELVO_FIELD(AlbumRecord10, AlbumText2, kText),
    ZELVO_FIELD(AlbumRecord10, AlbumText3, kText),  ZELVO_FIELD(AlbumRecord10, AlbumText4, kText),
    ZELVO_FIELD(AlbumRecord10, AlbumText5, kText),  ZELVO_FIELD(AlbumRecord10, AlbumText6, kText),
    ZELVO_FIELD(AlbumRecord10, AlbumText7, kText),  ZELVO_FIELD(AlbumRecord10, AlbumText8, kText),
    ZELVO_FIELD(AlbumRecord10, AlbumByte1, kByte),  ZELVO_FIELD(AlbumRecord10, AlbumText9, kText),
    ZELVO_FIELD(AlbumRecord10, AlbumText10, kText), ZELVO_FIELD(AlbumRecord10, AlbumText11, kText),
};

inline constexpr std::array kAlbum12Fields{
    ZELVO_FIELD(AlbumRecord12, AlbumText1, kText),
    ZELVO_FIELD(AlbumRecord12, AlbumText2, kText),
    ZELVO_FIELD(AlbumRecord12, AlbumText3, kText),
    ZELVO_FIELD(AlbumRecord12, AlbumText4, kText),
    ZELVO_FIELD(AlbumRecord12, AlbumText12, kText),
    ZELVO_FIELD(AlbumRecord12, AlbumText5, kText),
    ZELVO_FIELD(AlbumRecord12, AlbumText6, kText),
    ZELVO_FIELD(AlbumRecord12, AlbumText7, kText),
    ZELVO_FIELD(AlbumRecord12, AlbumText8, kText),
    ZELVO_FIELD(AlbumRecord12, AlbumByte1, kByte),
    ZELVO_FIELD(AlbumRecord12, AlbumByte2, kByte),
    ZELVO_FIELD(AlbumRecord12, AlbumText9, kText),
    ZELVO_FIELD(AlbumRecord12, AlbumText10, kText),
    ZELVO_FIELD(AlbumRecord12, AlbumText11, kText),
    ZELVO_FIELD(AlbumRecord12, AlbumReserved, kBytes),
    ZELVO_FIELD(AlbumRecord12, FirstSongNo, kText),
    ZELVO_FIELD(AlbumRecord12, SongCount, kText),
    ZELVO_FIELD(AlbumRecord12, Mark, kByte),
};

inline constexpr std::array kSong10Fields{
    ZELVO_FIELD(SongRecord10, SongText1, kText), ZELVO_FIELD(SongRecord10, SongText2, kText),
    ZELVO_FIELD(SongRecord10, SongText3, kText), ZELVO_FIELD(SongRecord10, SongText4, kText),
    ZELVO_FIELD(SongRecord10, SongText5, kText), ZELVO_FIELD(SongRecord10, SongText6, kText),
};

inline constexpr std::array kSong12Fields{
    ZELVO_FIELD(SongRecord12, SongText1, kText),
    ZELVO_FIELD(SongRecord12, SongText2, kText),
    ZELVO_FIELD(SongRecord12, SongReserved1, kBytes),
    ZELVO_FIELD(SongRecord12, SongText3, kText),
    ZELVO_FIELD(SongRecord12, SongText4, kText),
    ZELVO_FIELD(SongRecord12, SongText5, kText),
    ZELVO_FIELD(SongRecord12, SongText6, kText),
    ZELVO_FIELD(SongRecord12, SongReserved2, kBytes),
};

#undef ZELVO_FIELD

// The fields of each layout cover its record without gap or overlap.
template <std::size_t N>
constexpr bool Tiles(const std::array<FieldLayout, N>& fields, std::size_t size) {
  std::size_t end = 0;
  for (const FieldLayout& f : fields) {
    if (f.offset != end) return false;
    end += f.width;
  }
  return end == size;
}
static_assert(Tiles(kIndexFields, sizeof(IndexRecord)));
static_assert(Tiles(kAlbum10Fields, sizeof(AlbumRecord10)));
static_assert(Tiles(kAlbum12Fields, sizeof(AlbumRecord12)));
static_assert(Tiles(kSong10Fields, sizeof(SongRecord10)));
static_assert(Tiles(kSong12Fields, sizeof(SongRecord12)));

// The six files of a collection, in the order in which a run opens them,
// and closes them.
// clang-format off
inline constexpr std::array<RecordLayout, 6> kCollectionFiles{{
    {FileRole::kOldIndex, "IndexRecord",   ".ndx", "old index file", "index", sizeof(IndexRecord),   kIndexFields},
    {FileRole::kOldAlbum, "AlbumRecord10", ".alb", "old album file", "album", sizeof(AlbumRecord10), kAlbum10Fields},
    {FileRole::kOldSong,  "SongRecord10",  ".sng", "old song file",  "song",  sizeof(SongRecord10),  kSong10Fields},
    {FileRole::kNewIndex, "IndexRecord",   ".dx",  "new index file", "index", sizeof(IndexRecord),   kIndexFields},
    {FileRole::kNewAlbum, "AlbumRecord12", ".cd",  "new album file", "album", sizeof(AlbumRecord12), kAlbum12Fields},
    {FileRole::kNewSong,  "SongRecord12",  ".sg",  "new song file",  "song",  sizeof(SongRecord12),  kSong12Fields},
}};
// clang-format on

// The row of the file of role.  REQUIRES: role is not kNone.
constexpr const RecordLayout& LayoutOf(FileRole role) {
  return kCollectionFiles[static_cast<std::size_t>(role) - 1];
}

// The rows stand in the order of the roles.
constexpr bool InRoleOrder() {
  for (std::size_t i = 0; i < kCollectionFiles.size(); ++i) {
    if (static_cast<std::size_t>(kCollectionFiles[i].role) != i + 1) return false;
  }
  return true;
}
static_assert(InRoleOrder());

// The record size of the file of role.
constexpr std::uint32_t RecordSizeOf(FileRole role) { return LayoutOf(role).size; }

// The layout of a file by its extension, whatever its case; nullptr for an
// extension that is none of the six.
const RecordLayout* LayoutOfFile(std::string_view path);

// A text field's characters: the length byte's count, never more than the
// field holds.  *overlong (when given) tells whether the length byte exceeds
// the capacity.  REQUIRES: field.kind is kText; record holds the layout's size.
std::string_view FieldText(const FieldLayout& field, const std::uint8_t* record,
                           bool* overlong = nullptr);

}  // namespace zelvo
