// Old collections for the benchmark, generated from a seed.
//
// A plan fixes the shape of a collection: how many albums, which album each
// index record names and which run of songs.  The same shape and seed give
// the same plan and the same file bytes on every machine.  Albums are stored
// in album-number order with their songs as consecutive runs of the song
// file; the index names them in a shuffled order, as a catalogue sorted by
// title would, so a conversion reads the old album and song files out of
// order while it appends the new ones in order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zelvo::bench {

struct CollectionShape {
  std::int32_t albums = 0;
  std::int32_t songs = 0;  // in all; each album gets 0 to 999
  std::uint64_t seed = 0;
};

// The largest collection that still converts: 10,000 albums fill the new
// four-digit AlbumNo, and the last album's new FirstSongNo, the songs of all
// albums before it, stays within six digits (1,000,000 songs in all, about
// 100 to an album).
constexpr CollectionShape kLargestShape{10000, 1000000, 1};
// A collection in the middle: 4,000 albums of 25 songs.
constexpr CollectionShape kMediumShape{4000, 100000, 4};
// A typical collection: 2,000 albums of about 12 songs.
constexpr CollectionShape kTypicalShape{2000, 24000, 2};
// The collection that zelvo-floor times processes on, under Wine, where a
// record's call costs tens of microseconds: 1,000 albums of about 12 songs.
constexpr CollectionShape kThousandShape{1000, 12000, 3};

// One index record's numbers, as the old index holds them.
struct IndexEntry {
  std::int32_t album_no = 0;
  std::int32_t first_song_no = 0;
  std::int32_t song_count = 0;
};

struct CollectionPlan {
  std::int32_t albums = 0;
  std::int32_t songs = 0;
  std::uint64_t seed = 0;
  std::vector<IndexEntry> index;  // in index order; names every album once
};

// Throws std::invalid_argument for a shape that would not convert: more than
// 10,000 albums, fewer than one, more songs than 999 per album, or a song
// number that the old or the new six-digit FirstSongNo cannot hold.
CollectionPlan PlanCollection(const CollectionShape& shape);

// The FirstSongNo that the conversion gives the last index record's album:
// the songs of every index record before it.
std::int64_t LastNewFirstSongNo(const CollectionPlan& plan);

// Writes <folder>/<base>.ndx, .alb and .sng.  Text fields get varying
// lengths, and bytes past a length hold characters, as in files that an
// editor has rewritten.  Throws std::runtime_error when a file cannot be
// written.
void WriteCollection(const CollectionPlan& plan, const std::string& folder,
                     const std::string& base);

}  // namespace zelvo::bench
