// Counted strings: one length byte, then a fixed number of character bytes.
//
// Bytes past the length are not part of the value and keep whatever the
// storage held before: no operation here clears them.  A length byte read
// from a file may exceed the capacity; the operations then use the field's
// own characters and never read a byte past it.
//
// Texts are std::string used as byte sequences: any byte, NUL included, is
// an ordinary character.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

namespace zelvo {

template <std::size_t N>
struct CountedString {
  static_assert(N >= 1 && N <= 255, "a counted string holds 1 to 255 characters");
  static constexpr std::size_t kCapacity = N;

  std::uint8_t length;
  std::uint8_t chars[N];

  // The number of characters that are really there: the length byte, but
  // never more than the field holds.
  std::size_t Used() const { return std::min<std::size_t>(length, N); }
  std::string_view View() const {
    return std::string_view(reinterpret_cast<const char*>(chars), Used());
  }
};

// The counted string of capacity 255 through which texts reach fields.
using CountedText = CountedString<255>;

// A cut length for a destination of capacity D, known when the program is
// compiled: a cut longer than the destination, which would write past the
// field, does not compile.
template <std::size_t D>
struct CutLength {
  // NOLINTNEXTLINE(google-explicit-constructor): a literal stands for it
  consteval CutLength(std::size_t n) : value(n) {
    if (n > D) throw "a cut longer than the destination field";
  }
  std::size_t value;
};

namespace counted_internal {

// Copies count characters, count <= Max, with moves of fixed sizes that
// may cover each other but never reach past count: for the short texts of
// records, cheaper than a loop of any kind.  The two may not overlap.
template <std::size_t Max>
inline void CopyChars(std::uint8_t* to, const std::uint8_t* from, std::size_t count) {
  if constexpr (Max >= 16) {
    if (count >= 16) {
      for (std::size_t at = 0; at + 16 < count; at += 16) std::memcpy(to + at, from + at, 16);
      std::memcpy(to + count - 16, from + count - 16, 16);
      return;
    }
  }
  if constexpr (Max >= 8) {
    if (count >= 8) {
      std::memcpy(to, from, 8);
      std::memcpy(to + count - 8, from + count - 8, 8);
      return;
    }
  }
  if constexpr (Max >= 4) {
    if (count >= 4) {
      std::memcpy(to, from, 4);
      std::memcpy(to + count - 4, from + count - 4, 4);
      return;
    }
  }
  if constexpr (Max >= 2) {
    if (count >= 2) {
      std::memcpy(to, from, 2);
      std::memcpy(to + count - 2, from + count - 2, 2);
      return;
    }
  }
  if (count != 0) *to = *from;
}

// 64 bytes of 0xFF, then 64 of 0.  Read from 64 - count + at, it gives the
// mask of the bytes of a piece at offset at that lie below count.
struct KeepMaskTable {
  std::uint8_t bytes[128];
  consteval KeepMaskTable() : bytes{} {
    for (std::size_t i = 0; i < 64; ++i) bytes[i] = 0xFF;
  }
};
alignas(64) inline constexpr KeepMaskTable kKeepMask{};

using Bytes16 = std::uint8_t __attribute__((vector_size(16)));

// The widest piece, of at most 16 bytes, that a field of N characters holds.
template <std::size_t N>
using Piece = std::conditional_t<
    (N >= 16), Bytes16,
    std::conditional_t<
        (N >= 8), std::uint64_t,
        std::conditional_t<(N >= 4), std::uint32_t,
                           std::conditional_t<(N >= 2), std::uint16_t, std::uint8_t>>>>;

template <typename T>
inline T LoadPiece(const std::uint8_t* at) {
  T piece;
  std::memcpy(&piece, at, sizeof piece);
  return piece;
}

// Rewrites every character of a field of N <= 64 characters: the first
// count, count <= N, from a field of the same size, the others as they
// were.  The field is taken in pieces of one size that cover it (the last
// may cover part of the one before, so all are read before any is
// written), each byte from the one or the other by a mask.  No branch
// depends on count, which changes from record to record: the conversion
// takes less time so than with moves that stop at count, although it makes
// more of them.
template <std::size_t N>
[[gnu::always_inline]] inline void BlendChars(std::uint8_t* to, const std::uint8_t* from,
                                              std::size_t count) {
  static_assert(N >= 1 && N <= 64, "the mask table covers fields of up to 64 characters");
  using T = Piece<N>;
  constexpr std::size_t kWidth = sizeof(T);
  constexpr std::size_t kPieces = (N + kWidth - 1) / kWidth;
  T out[kPieces];
  for (std::size_t i = 0; i < kPieces; ++i) {
    const std::size_t at = i + 1 < kPieces ? kWidth * i : N - kWidth;
    const T mask = LoadPiece<T>(kKeepMask.bytes + 64 - count + at);
    out[i] = static_cast<T>((LoadPiece<T>(from + at) & mask) | (LoadPiece<T>(to + at) & ~mask));
  }
  for (std::size_t i = 0; i < kPieces; ++i) {
    const std::size_t at = i + 1 < kPieces ? kWidth * i : N - kWidth;
    std::memcpy(to + at, &out[i], kWidth);
  }
}

}  // namespace counted_internal

// The destination holds the first min(L, n) characters of the source.
// Always inline: it is a handful of moves for every field of every record.
template <std::size_t D, std::size_t S>
[[gnu::always_inline]] inline void CopyWithCut(CountedString<D>& destination,
                                               std::type_identity_t<CutLength<D>> cut,
                                               const CountedString<S>& source) {
  const std::size_t n = cut.value;
  std::size_t count = std::min<std::size_t>(source.length, n);
  count = std::min(count, S);  // never past the source field
  destination.length = static_cast<std::uint8_t>(count);
  if constexpr (D == S && D <= 64) {
    counted_internal::BlendChars<D>(destination.chars, source.chars, count);
  } else {
    counted_internal::CopyChars<std::min(D, S)>(destination.chars, source.chars, count);
  }
}

// The destination becomes a copy of the source's length byte and characters.
// REQUIRES: D >= the source's length (a longer one is cut to D).
template <std::size_t D, std::size_t S>
void CopyCounted(CountedString<D>& destination, const CountedString<S>& source) {
  CopyWithCut(destination, D, source);
}

// Appends the source's characters to the destination's, cut to n in all.
template <std::size_t D, std::size_t S>
void AppendWithCut(CountedString<D>& destination, std::type_identity_t<CutLength<D>> cut,
                   const CountedString<S>& source) {
  const std::size_t n = cut.value;
  std::size_t have = destination.Used();
  std::size_t add = source.Used();
  if (have >= n) return;
  add = std::min(add, n - have);
  std::memcpy(destination.chars + have, source.chars, add);
  destination.length = static_cast<std::uint8_t>(have + add);
}

// Removes count characters from the 1-based index on; out-of-range
// arguments remove nothing, a count past the end removes up to it.
template <std::size_t N>
void DeleteRange(CountedString<N>& text, std::int32_t index, std::int32_t count) {
  auto length = static_cast<std::int32_t>(text.Used());
  if (index < 1 || index > length || count < 1) return;
  count = std::min(count, length - index + 1);
  std::memmove(text.chars + index - 1, text.chars + index - 1 + count,
               static_cast<std::size_t>(length - index + 1 - count));
  text.length = static_cast<std::uint8_t>(length - count);
}

// The 1-based position of the first occurrence of find in text; 0 when
// either is empty or there is none.
std::int32_t PositionOf(std::string_view find, std::string_view text);

// The destination holds the first min(length, n) characters of the text.
template <std::size_t D>
void TextToCounted(CountedString<D>& destination, std::type_identity_t<CutLength<D>> cut,
                   std::string_view text) {
  const std::size_t n = cut.value;
  std::size_t count = std::min(text.size(), n);
  destination.length = static_cast<std::uint8_t>(count);
  counted_internal::CopyChars<D>(destination.chars,
                                 reinterpret_cast<const std::uint8_t*>(text.data()), count);
}

// A text of exactly the field's characters.
template <std::size_t N>
std::string CountedToText(const CountedString<N>& source) {
  return std::string(source.View());
}

}  // namespace zelvo
