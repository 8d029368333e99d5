// The record layouts of the old (1.0x/1.1x) and new (1.2x) collection files.
//
// Each struct mirrors its file's record byte for byte: counted strings and
// single bytes, in file order, without gaps.  The static_asserts below are
// the format's tables.
#pragma once

#include <cstddef>
#include <cstdint>

#include "storage/counted_string.h"

namespace zelvo {

// The index record, the same in old (.ndx) and new (.dx) index files.
// Record numbers are 0-based decimal text.
struct IndexRecord {
  CountedString<30> IndexText1;
  CountedString<50> IndexText2;
  CountedString<10> IndexText3;
  CountedString<4> AlbumNo;      // the album's record number in its album file
  CountedString<6> FirstSongNo;  // the album's first song in its song file
  CountedString<3> SongCount;
  std::uint8_t Mark;
};

// The album record of an old album file (.alb).
struct AlbumRecord10 {
  CountedString<30> AlbumText1;
  CountedString<50> AlbumText2;
  CountedString<25> AlbumText3;
  CountedString<20> AlbumText4;
  CountedString<15> AlbumText5;
  CountedString<10> AlbumText6;
  CountedString<6> AlbumText7;
  CountedString<1> AlbumText8;
  std::uint8_t AlbumByte1;
  CountedString<15> AlbumText9;
  CountedString<15> AlbumText10;
  CountedString<8> AlbumText11;
};

// The album record of a new album file (.cd).
struct AlbumRecord12 {
  CountedString<30> AlbumText1;
  CountedString<50> AlbumText2;
  CountedString<25> AlbumText3;
  CountedString<20> AlbumText4;
  CountedString<30> AlbumText12;  // always "0"
  CountedString<15> AlbumText5;
  CountedString<10> AlbumText6;
  CountedString<6> AlbumText7;
  CountedString<1> AlbumText8;
  std::uint8_t AlbumByte1;
  std::uint8_t AlbumByte2;  // always 0
  CountedString<15> AlbumText9;
  CountedString<15> AlbumText10;
  CountedString<8> AlbumText11;
  std::uint8_t AlbumReserved[256];  // always zero
  CountedString<6> FirstSongNo;     // where the album's songs start in .sg
  CountedString<3> SongCount;       // the index record's text, as it stands
  std::uint8_t Mark;                // the index record's mark
};

// The song record of an old song file (.sng).
struct SongRecord10 {
  CountedString<50> SongText1;
  CountedString<30> SongText2;
  CountedString<5> SongText3;
  CountedString<1> SongText4;
  CountedString<1> SongText5;
  CountedString<3> SongText6;
};

// The song record of a new song file (.sg).
struct SongRecord12 {
  CountedString<50> SongText1;
  CountedString<30> SongText2;
  std::uint8_t SongReserved1[31];  // always zero
  CountedString<5> SongText3;
  CountedString<1> SongText4;
  CountedString<1> SongText5;
  CountedString<3> SongText6;
  std::uint8_t SongReserved2[12];  // always zero
};

// clang-format off
static_assert(sizeof(IndexRecord) == 110);
static_assert(offsetof(IndexRecord, IndexText1) == 0);
static_assert(offsetof(IndexRecord, IndexText2) == 31);
static_assert(offsetof(IndexRecord, IndexText3) == 82);
static_assert(offsetof(IndexRecord, AlbumNo) == 93);
static_assert(offsetof(IndexRecord, FirstSongNo) == 98);
static_assert(offsetof(IndexRecord, SongCount) == 105);
static_assert(offsetof(IndexRecord, Mark) == 109);

static_assert(sizeof(AlbumRecord10) == 207);
static_assert(offsetof(AlbumRecord10, AlbumText1) == 0);
static_assert(offsetof(AlbumRecord10, AlbumText2) == 31);
static_assert(offsetof(AlbumRecord10, AlbumText3) == 82);
static_assert(offsetof(AlbumRecord10, AlbumText4) == 108);
static_assert(offsetof(AlbumRecord10, AlbumText5) == 129);
static_assert(offsetof(AlbumRecord10, AlbumText6) == 145);
static_assert(offsetof(AlbumRecord10, AlbumText7) == 156);
static_assert(offsetof(AlbumRecord10, AlbumText8) == 163);
static_assert(offsetof(AlbumRecord10, AlbumByte1) == 165);
static_assert(offsetof(AlbumRecord10, AlbumText9) == 166);
static_assert(offsetof(AlbumRecord10, AlbumText10) == 182);
static_assert(offsetof(AlbumRecord10, AlbumText11) == 198);

static_assert(sizeof(AlbumRecord12) == 507);
static_assert(offsetof(AlbumRecord12, AlbumText1) == 0);
static_assert(offsetof(AlbumRecord12, AlbumText2) == 31);
static_assert(offsetof(AlbumRecord12, AlbumText3) == 82);
static_assert(offsetof(AlbumRecord12, AlbumText4) == 108);
static_assert(offsetof(AlbumRecord12, AlbumText12) == 129);
static_assert(offsetof(AlbumRecord12, AlbumText5) == 160);
static_assert(offsetof(AlbumRecord12, AlbumText6) == 176);
static_assert(offsetof(AlbumRecord12, AlbumText7) == 187);
static_assert(offsetof(AlbumRecord12, AlbumText8) == 194);
static_assert(offsetof(AlbumRecord12, AlbumByte1) == 196);
static_assert(offsetof(AlbumRecord12, AlbumByte2) == 197);
static_assert(offsetof(AlbumRecord12, AlbumText9) == 198);
static_assert(offsetof(AlbumRecord12, AlbumText10) == 214);
static_assert(offsetof(AlbumRecord12, AlbumText11) == 230);
static_assert(offsetof(AlbumRecord12, AlbumReserved) == 239);
static_assert(offsetof(AlbumRecord12, FirstSongNo) == 495);
static_assert(offsetof(AlbumRecord12, SongCount) == 502);
static_assert(offsetof(AlbumRecord12, Mark) == 506);

static_assert(sizeof(SongRecord10) == 96);
static_assert(offsetof(SongRecord10, SongText1) == 0);
static_assert(offsetof(SongRecord10, SongText2) == 51);
static_assert(offsetof(SongRecord10, SongText3) == 82);
static_assert(offsetof(SongRecord10, SongText4) == 88);
static_assert(offsetof(SongRecord10, SongText5) == 90);
static_assert(offsetof(SongRecord10, SongText6) == 92);

static_assert(sizeof(SongRecord12) == 139);
static_assert(offsetof(SongRecord12, SongText1) == 0);
static_assert(offsetof(SongRecord12, SongText2) == 51);
static_assert(offsetof(SongRecord12, SongReserved1) == 82);
static_assert(offsetof(SongRecord12, SongText3) == 113);
static_assert(offsetof(SongRecord12, SongText4) == 119);
static_assert(offsetof(SongRecord12, SongText5) == 121);
static_assert(offsetof(SongRecord12, SongText6) == 123);
static_assert(offsetof(SongRecord12, SongReserved2) == 127);
// clang-format on

}  // namespace zelvo
