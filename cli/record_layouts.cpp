/*
 * Describes each record struct as a table of fields (name, offset, width, kind) and ties the table
 * to a file extension, a role and the record's size. A caller picks a layout by file name through
 * LayoutOfFile, or directly through one of the accessors for the new formats, then walks its
 * fields and reads the text ones with FieldText. Layouts refer to the tables by span and callers
 * get references or pointers to the layouts; both live at namespace scope, so these stay valid
 * while the program runs.
 */
#include "cli/record_layouts.h"

#include <algorithm>
#include <array>

#include "conversion/records.h"
#include "storage/path.h"

namespace zelvo {
namespace {

using Kind = FieldLayout::Kind;

// Offset and width come from the struct itself, but the kind is given by hand and Tiles does not
// check it. The member's own identifier becomes the field's name, so renaming a member changes
// that name too.
#define ZELVO_FIELD(Record, Field, kind) \
  FieldLayout { #Field, offsetof(Record, Field), sizeof(Record::Field), kind }

// Serves both kOldIndex and kNewIndex, so a change here reaches the old and the new index layout
// alike.
constexpr std::array kIndexFields{
    ZELVO_FIELD(IndexRecord, IndexText1, Kind::kText),
    ZELVO_FIELD(IndexRecord, IndexText2, Kind::kText),
    ZELVO_FIELD(IndexRecord, IndexText3, Kind::kText),
    ZELVO_FIELD(IndexRecord, AlbumNo, Kind::kText),
    ZELVO_FIELD(IndexRecord, FirstSongNo, Kind::kText),
    ZELVO_FIELD(IndexRecord, SongCount, Kind::kText),
    ZELVO_FIELD(IndexRecord, Mark, Kind::kByte),
};

constexpr std::array kAlbum10Fields{
    ZELVO_FIELD(AlbumRecord10, AlbumText1, Kind::kText),
    ZELVO_FIELD(AlbumRecord10, AlbumText2, Kind::kText),
    ZELVO_FIELD(AlbumRecord10, AlbumText3, Kind::kText),
    ZELVO_FIELD(AlbumRecord10, AlbumText4, Kind::kText),
    ZELVO_FIELD(AlbumRecord10, AlbumText5, Kind::kText),
    ZELVO_FIELD(AlbumRecord10, AlbumText6, Kind::kText),
    ZELVO_FIELD(AlbumRecord10, AlbumText7, Kind::kText),
    ZELVO_FIELD(AlbumRecord10, AlbumText8, Kind::kText),
    ZELVO_FIELD(AlbumRecord10, AlbumByte1, Kind::kByte),
    ZELVO_FIELD(AlbumRecord10, AlbumText9, Kind::kText),
    ZELVO_FIELD(AlbumRecord10, AlbumText10, Kind::kText),
    ZELVO_FIELD(AlbumRecord10, AlbumText11, Kind::kText),
};

// Entries follow the order in memory, not the numbers in the names: AlbumText12 stands between
// AlbumText4 and AlbumText5.
constexpr std::array kAlbum12Fields{
    ZELVO_FIELD(AlbumRecord12, AlbumText1, Kind::kText),
    ZELVO_FIELD(AlbumRecord12, AlbumText2, Kind::kText),
    ZELVO_FIELD(AlbumRecord12, AlbumText3, Kind::kText),
    ZELVO_FIELD(AlbumRecord12, AlbumText4, Kind::kText),
    ZELVO_FIELD(AlbumRecord12, AlbumText12, Kind::kText),
    ZELVO_FIELD(AlbumRecord12, AlbumText5, Kind::kText),
    ZELVO_FIELD(AlbumRecord12, AlbumText6, Kind::kText),
    ZELVO_FIELD(AlbumRecord12, AlbumText7, Kind::kText),
    ZELVO_FIELD(AlbumRecord12, AlbumText8, Kind::kText),
    ZELVO_FIELD(AlbumRecord12, AlbumByte1, Kind::kByte),
    ZELVO_FIELD(AlbumRecord12, AlbumByte2, Kind::kByte),
    ZELVO_FIELD(AlbumRecord12, AlbumText9, Kind::kText),
    ZELVO_FIELD(AlbumRecord12, AlbumText10, Kind::kText),
    ZELVO_FIELD(AlbumRecord12, AlbumText11, Kind::kText),
    ZELVO_FIELD(AlbumRecord12, AlbumReserved, Kind::kBytes),
    ZELVO_FIELD(AlbumRecord12, FirstSongNo, Kind::kText),
    ZELVO_FIELD(AlbumRecord12, SongCount, Kind::kText),
    ZELVO_FIELD(AlbumRecord12, Mark, Kind::kByte),
};

constexpr std::array kSong10Fields{
    ZELVO_FIELD(SongRecord10, SongText1, Kind::kText),
    ZELVO_FIELD(SongRecord10, SongText2, Kind::kText),
    ZELVO_FIELD(SongRecord10, SongText3, Kind::kText),
    ZELVO_FIELD(SongRecord10, SongText4, Kind::kText),
    ZELVO_FIELD(SongRecord10, SongText5, Kind::kText),
    ZELVO_FIELD(SongRecord10, SongText6, Kind::kText),
};

constexpr std::array kSong12Fields{
    ZELVO_FIELD(SongRecord12, SongText1, Kind::kText),
    ZELVO_FIELD(SongRecord12, SongText2, Kind::kText),
    ZELVO_FIELD(SongRecord12, SongReserved1, Kind::kBytes),
    ZELVO_FIELD(SongRecord12, SongText3, Kind::kText),
    ZELVO_FIELD(SongRecord12, SongText4, Kind::kText),
    ZELVO_FIELD(SongRecord12, SongText5, Kind::kText),
    ZELVO_FIELD(SongRecord12, SongText6, Kind::kText),
    ZELVO_FIELD(SongRecord12, SongReserved2, Kind::kBytes),
};

#undef ZELVO_FIELD

// The fields of each layout cover its record without gap or overlap.
template <std::size_t N>
constexpr bool Tiles(const std::array<FieldLayout, N>& fields, std::size_t size) {
  // Where the next field must begin. Widths 4 and 3 need offsets 0 and 4 and a record of 7 bytes;
  // an entry left out, out of order or followed by padding breaks the chain.
  std::size_t end = 0;
  for (const FieldLayout& f : fields) {
    if (f.offset != end) return false;
    end += f.width;
  }
  return end == size;
}
// Checked at compile time: a member added to a struct but not to its table stops the build here.
static_assert(Tiles(kIndexFields, sizeof(IndexRecord)));
static_assert(Tiles(kAlbum10Fields, sizeof(AlbumRecord10)));
static_assert(Tiles(kAlbum12Fields, sizeof(AlbumRecord12)));
static_assert(Tiles(kSong10Fields, sizeof(SongRecord10)));
static_assert(Tiles(kSong12Fields, sizeof(SongRecord12)));

const RecordLayout kOldIndex{"IndexRecord", ".ndx", "old index file", sizeof(IndexRecord),
                             kIndexFields};
const RecordLayout kOldAlbum{"AlbumRecord10", ".alb", "old album file", sizeof(AlbumRecord10),
                             kAlbum10Fields};
const RecordLayout kOldSong{"SongRecord10", ".sng", "old song file", sizeof(SongRecord10),
                            kSong10Fields};
// Same record and fields as kOldIndex; only the extension and the role tell the two apart.
const RecordLayout kNewIndex{"IndexRecord", ".dx", "new index file", sizeof(IndexRecord),
                             kIndexFields};
const RecordLayout kNewAlbum{"AlbumRecord12", ".cd", "new album file", sizeof(AlbumRecord12),
                             kAlbum12Fields};
const RecordLayout kNewSong{"SongRecord12", ".sg", "new song file", sizeof(SongRecord12),
                            kSong12Fields};

}  // namespace

const RecordLayout& NewIndexLayout() { return kNewIndex; }
const RecordLayout& NewAlbumLayout() { return kNewAlbum; }
const RecordLayout& NewSongLayout() { return kNewSong; }

// The last dot decides and stays part of the extension, as in the layouts: "a.ndx.cd" is looked up
// as ".cd". A name without a dot has no layout.
const RecordLayout* LayoutOfFile(std::string_view path) {
  std::string name = BareFileName(path);
  std::size_t dot = name.rfind('.');
  if (dot == std::string::npos) return nullptr;
  // A view into name, which therefore has to outlive the loop below.
  std::string_view extension = std::string_view(name).substr(dot);
  for (const RecordLayout* layout :
       {&kOldIndex, &kOldAlbum, &kOldSong, &kNewIndex, &kNewAlbum, &kNewSong}) {
    if (EqualIgnoringAsciiCase(extension, layout->extension)) return layout;
  }
  return nullptr;
}

// The result is a view into record, not a copy, and lasts only as long as those bytes do.
std::string_view FieldText(const FieldLayout& field, const std::uint8_t* record, bool* overlong) {
  std::size_t length = record[field.offset];
  std::size_t capacity = field.Capacity();
  if (overlong != nullptr) *overlong = length > capacity;
  // The clamp keeps a bad length byte from reading into the next field: with a width of 31 the
  // capacity is 30, so a length of 200 yields 30 characters and sets *overlong.
  return std::string_view(reinterpret_cast<const char*>(record + field.offset + 1),
                          std::min(length, capacity));
}

}  // namespace zelvo
