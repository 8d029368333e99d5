/*
 * Checks the counted string operations both on what they change and on what they must leave alone.
 * Cases build fields with Make, run an operation on them, then read the value through View or the
 * whole storage through Bytes, where characters past the length show up. CheckEveryLength does
 * this for CopyWithCut over a range of capacities and length bytes, with guard bytes around the
 * fields.
 */
#include "storage/counted_string.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace zelvo {
namespace {

// Filling the whole object first gives the bytes past the text a known value, so a test can tell
// whether an operation disturbed them. The length byte takes the text's size uncut, while the
// characters stop at N.
template <std::size_t N>
CountedString<N> Make(std::string_view text, char fill = '\0') {
  CountedString<N> s;
  std::memset(&s, fill, sizeof s);
  s.length = static_cast<std::uint8_t>(text.size());
  std::memcpy(s.chars, text.data(), std::min(text.size(), N));
  return s;
}

template <std::size_t N>
std::string Bytes(const CountedString<N>& s) {
  return std::string(reinterpret_cast<const char*>(s.chars), N);
}

TEST(CopyWithCut, CutsToNAndLeavesTheRestOfTheDestination) {
  auto source = Make<10>("abcdefg");
  auto destination = Make<10>("", 'x');
  CopyWithCut(destination, 4, source);
  EXPECT_EQ(destination.length, 4);
  EXPECT_EQ(Bytes(destination), "abcdxxxxxx");
}

TEST(CopyWithCut, ShorterSourceKeepsTheDestinationsOldCharacters) {
  auto destination = Make<10>("vwxyz");
  CopyWithCut(destination, 10, Make<10>("ab"));
  EXPECT_EQ(destination.length, 2);
  EXPECT_EQ(Bytes(destination).substr(0, 5), "abxyz");
  EXPECT_EQ(destination.View(), "ab");
}

TEST(CopyWithCut, EmptySourceChangesOnlyTheLength) {
  auto destination = Make<5>("hello");
  CopyWithCut(destination, 5, Make<5>(""));
  EXPECT_EQ(destination.length, 0);
  EXPECT_EQ(Bytes(destination), "hello");
}

TEST(CopyWithCut, OverlongLengthByteCopiesOnlyTheFieldsOwnCharacters) {
  // A field of capacity 10 whose length byte reads 12, followed in its record
  // by bytes that must not be read.
  struct {
    CountedString<10> field;
    char after[4];
  } record;
  std::memcpy(record.field.chars, "0123456789", 10);
  record.field.length = 12;
  std::memcpy(record.after, "XYZW", 4);
  auto destination = Make<10>("");
  CopyWithCut(destination, 10, record.field);
  EXPECT_EQ(destination.length, 10);
  EXPECT_EQ(destination.View(), "0123456789");

  // Here the cut of 255 does not limit the length byte of 12; the source's capacity does: min(12,
  // 255) = 12, then min(12, 10) = 10.
  CountedText wide;
  CopyWithCut(wide, 255, record.field);
  EXPECT_EQ(wide.View(), "0123456789");
  EXPECT_EQ(CountedToText(record.field), "0123456789");
}

// Every length byte from 0 to past the field, for capacities on both sides
// of each step of the copy's vector sizes, with a smaller and a larger
// source: exactly the characters below the count change, and nothing of the
// records around the two fields is touched.
template <std::size_t D, std::size_t S>
void CheckEveryLength() {
  // Both records hold nothing but bytes, so no padding separates the guards from the field and a
  // write one byte too far lands in a guard.
  struct Record {
    char before[3];
    CountedString<D> field;
    char after[3];
  };
  struct SourceRecord {
    char before[3];
    CountedString<S> field;
    char after[3];
  };
  constexpr std::size_t kMax = std::min(D, S);
  // The last two lengths run past the smaller field. The cap at 255 keeps the value within one
  // byte: for kMax = 255, a length of 256 would be stored as 0.
  for (std::size_t length = 0; length <= std::min<std::size_t>(kMax + 2, 255); ++length) {
    SourceRecord source;
    std::memset(&source, '#', sizeof source);
    // Lower case here against upper case in the destination makes the two differ at every
    // position, so a byte copied wrongly or not at all shows.
    for (std::size_t i = 0; i < S; ++i)
      source.field.chars[i] = static_cast<std::uint8_t>('a' + i % 26);
    source.field.length = static_cast<std::uint8_t>(length);
    Record record;
    std::memset(&record, '.', sizeof record);
    for (std::size_t i = 0; i < D; ++i)
      record.field.chars[i] = static_cast<std::uint8_t>('A' + i % 26);
    const Record before = record;
    CopyWithCut(record.field, D, source.field);

    const std::size_t count = std::min(length, kMax);
    SCOPED_TRACE("D=" + std::to_string(D) + " S=" + std::to_string(S) +
                 " length=" + std::to_string(length));
    EXPECT_EQ(record.field.length, count);
    EXPECT_EQ(Bytes(record.field).substr(0, count), Bytes(source.field).substr(0, count));
    EXPECT_EQ(Bytes(record.field).substr(count), Bytes(before.field).substr(count));
    EXPECT_EQ(std::string(record.before, 3), "...");
    EXPECT_EQ(std::string(record.after, 3), "...");
  }
}

TEST(CopyWithCut, EveryLengthOfEveryWidthChangesOnlyTheCopiedCharacters) {
  CheckEveryLength<1, 1>();
  CheckEveryLength<2, 2>();
  CheckEveryLength<2, 3>();
  CheckEveryLength<3, 3>();
  CheckEveryLength<4, 4>();
  CheckEveryLength<5, 5>();
  CheckEveryLength<6, 6>();
  CheckEveryLength<7, 7>();
  CheckEveryLength<7, 8>();
  CheckEveryLength<8, 8>();
  CheckEveryLength<9, 9>();
  CheckEveryLength<12, 12>();
  CheckEveryLength<15, 15>();
  CheckEveryLength<16, 16>();
  // Two 16-byte pieces cover the 17 characters, at offsets 0 and 1, so they overlap in 15 bytes.
  CheckEveryLength<17, 17>();
  CheckEveryLength<30, 30>();
  CheckEveryLength<30, 50>();
  CheckEveryLength<31, 31>();
  CheckEveryLength<32, 32>();
  CheckEveryLength<33, 33>();
  CheckEveryLength<50, 50>();
  CheckEveryLength<50, 30>();
  CheckEveryLength<63, 63>();
  CheckEveryLength<64, 64>();
  // Equal capacities up to 64 go through BlendChars; from 65 on, as for unequal ones, CopyChars
  // does the work.
  CheckEveryLength<65, 65>();
  CheckEveryLength<255, 255>();
}

// Each cut is a literal: one that the field cannot hold does not compile.
TEST(AppendWithCut, CutsAtN) {
  const auto source = Make<4>("1234");
  auto full = Make<12>("abcdefgh");
  AppendWithCut(full, 12, source);
  EXPECT_EQ(full.View(), "abcdefgh1234");
  auto cut = Make<12>("abcdefgh");
  AppendWithCut(cut, 11, source);
  EXPECT_EQ(cut.View(), "abcdefgh123");
  auto unchanged = Make<12>("abcdefgh");
  AppendWithCut(unchanged, 8, source);  // already full: unchanged
  EXPECT_EQ(unchanged.View(), "abcdefgh");
  auto empty = Make<12>("");
  AppendWithCut(empty, 12, source);
  EXPECT_EQ(empty.View(), "1234");
}

TEST(DeleteRange, RemovesWhatLiesInRange) {
  struct Case {
    std::int32_t index, count;
    std::string expected;
  } cases[] = {
      {3, 2, "abef"},   {3, 100, "ab"},   {1, 6, ""},        {7, 1, "abcdef"},
      {0, 1, "abcdef"}, {2, 0, "abcdef"}, {2, -1, "abcdef"}, {6, 1, "abcde"},
  };
  for (const Case& c : cases) {
    auto s = Make<8>("abcdef");
    DeleteRange(s, c.index, c.count);
    EXPECT_EQ(s.View(), c.expected) << "index=" << c.index << " count=" << c.count;
  }
  auto s = Make<8>("abcdef");
  // The count is clipped to 6 - 3 + 1 = 4, which leaves no tail to move, so only the length byte
  // changes, from 6 to 2.
  DeleteRange(s, 3, 100);
  EXPECT_EQ(Bytes(s).substr(0, 6), "abcdef");  // bytes past the length stay
}

TEST(PositionOf, FindsTheFirstOccurrence) {
  EXPECT_EQ(PositionOf(".", "a.b.c"), 2);
  EXPECT_EQ(PositionOf(".", "abc"), 0);
  // string_view::find places an empty text at offset 0, which would come out as position 1; the
  // early return makes it 0.
  EXPECT_EQ(PositionOf("", "abc"), 0);
  EXPECT_EQ(PositionOf(".", ""), 0);
  EXPECT_EQ(PositionOf("B", "abB"), 3);  // case matters
}

TEST(TextToCounted, CutsAndKeepsNulBytes) {
  auto s = Make<4>("", 'z');
  // The size is passed because a plain literal would end at its NUL.
  TextToCounted(s, 4, std::string("ab\0cdef", 7));
  EXPECT_EQ(s.length, 4);
  EXPECT_EQ(CountedToText(s), std::string("ab\0c", 4));
  TextToCounted(s, 4, "");
  EXPECT_EQ(s.length, 0);
  EXPECT_EQ(Bytes(s), std::string("ab\0c", 4));
}

}  // namespace
}  // namespace zelvo
