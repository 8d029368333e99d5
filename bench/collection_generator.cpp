/*
 * Builds test collections in two steps: PlanCollection turns a shape into song counts, song runs
 * and an index order, and WriteCollection turns that plan into the index, album and song files.
 * Both draw from the seeded Random class, so the order of the draws is part of the result: adding,
 * dropping or moving one changes what follows it for every seed. The plan is checked against the
 * number widths before it is returned, which lets the writing step format its numbers without
 * checks.
 */
#include "bench/collection_generator.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <numeric>
#include <stdexcept>
#include <utility>

#include "conversion/conversion.h"
#include "conversion/records.h"

namespace zelvo::bench {
namespace {

constexpr std::int32_t kMaxSongsPerAlbum = 999;  // a three-digit SongCount

// SplitMix64: tiny, and the same sequence everywhere, which the standard
// library's distributions do not promise.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}

  // Steps the state by a fixed odd constant, then mixes a copy of it, so the state itself never
  // depends on the mixing. Unsigned arithmetic wraps, which the sequence relies on.
  std::uint64_t Next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }

  // Uniform enough in [low, high] for a benchmark's data.
  std::int32_t Between(std::int32_t low, std::int32_t high) {
    // Both ends are included, hence the + 1: Between(6, 18) has a span of 13 and adds 0 to 12 to
    // 6. REQUIRES: low <= high.
    auto span = static_cast<std::uint64_t>(high - low) + 1;
    return low + static_cast<std::int32_t>(Next() % span);
  }

 private:
  std::uint64_t state_;
};

// Fills every byte of the field with letters and gives it a length between
// a third of its capacity and all of it.
template <std::size_t N>
void FillText(CountedString<N>& field, Random& random) {
  for (std::size_t i = 0; i < N; ++i) {
    field.chars[i] = static_cast<std::uint8_t>('a' + random.Next() % 26);
  }
  // For N = 30 the length is 11 to 30, so a text is never empty. The letters past it stay in the
  // record. N must fit the one-byte length.
  field.length = static_cast<std::uint8_t>(
      random.Between(static_cast<std::int32_t>(N / 3 + 1), static_cast<std::int32_t>(N)));
}

// Writes the value as plain decimal digits.  REQUIRES: it fits.
template <std::size_t N>
void FillNumber(CountedString<N>& field, std::int32_t value) {
  std::string digits = std::to_string(value);
  std::memset(field.chars, ' ', N);
  field.length = static_cast<std::uint8_t>(digits.size());
  std::memcpy(field.chars, digits.data(), digits.size());
}

// True when the decimal form takes at most N characters: Fits<6> accepts 999999 and refuses
// 1000000.
template <std::size_t N>
bool Fits(std::int64_t value) {
  return std::to_string(value).size() <= N;
}

// Buffers records for one file and checks the result once.
class RecordWriter {
 public:
  explicit RecordWriter(const std::string& path)
      : path_(path), out_(path, std::ios::binary | std::ios::trunc) {
    if (!out_) throw std::runtime_error("cannot create " + path_);
  }

  // Copies the record's bytes as they lie in memory, so the struct's layout is the file's format.
  // A failed write is remembered by the stream and reported by Finish.
  template <typename Record>
  void Put(const Record& record) {
    out_.write(reinterpret_cast<const char*>(&record), sizeof record);
  }

  // Closes before testing, because the last buffered bytes are written by the close and can fail
  // there. Without this call the destructor would close the file and report nothing.
  void Finish() {
    out_.close();
    if (!out_) throw std::runtime_error("cannot write " + path_);
  }

 private:
  std::string path_;
  std::ofstream out_;
};

}  // namespace

CollectionPlan PlanCollection(const CollectionShape& shape) {
  if (shape.albums < 1 || shape.albums > kMaxAlbums) {
    throw std::invalid_argument("a collection holds 1 to 10,000 albums");
  }
  if (shape.songs < 0 || static_cast<std::int64_t>(shape.songs) >
                             static_cast<std::int64_t>(shape.albums) * kMaxSongsPerAlbum) {
    throw std::invalid_argument("at most 999 songs per album");
  }
  Random random(shape.seed);
  std::int32_t albums = shape.albums;

  // Counts spread around the mean, then nudged one by one to the total.
  std::int32_t mean = shape.songs / albums;
  std::vector<std::int32_t> counts(static_cast<std::size_t>(albums));
  // A mean of 12 gives counts from 6 to 18; a mean of 0 gives all zeros and leaves the whole total
  // to the loop below.
  std::int32_t high = std::min(mean + mean / 2, kMaxSongsPerAlbum);
  for (std::int32_t& count : counts) count = random.Between(mean / 2, high);
  std::int64_t total = std::accumulate(counts.begin(), counts.end(), std::int64_t{0});
  // Ends because the checks above keep the total within 0 to 999 per album, so some album can
  // always move the right way. A draw that hits a full or empty album changes nothing and is
  // repeated. Two albums drawn as 3 and 3 for 5 songs need one step down.
  while (total != shape.songs) {
    std::int32_t& count = counts[static_cast<std::size_t>(random.Between(0, albums - 1))];
    if (total < shape.songs && count < kMaxSongsPerAlbum) {
      ++count;
      ++total;
    } else if (total > shape.songs && count > 0) {
      --count;
      --total;
    }
  }

  // The index order: a seeded shuffle of the album numbers.
  std::vector<std::int32_t> order(static_cast<std::size_t>(albums));
  std::iota(order.begin(), order.end(), 0);
  // Swaps each place with one at or before it; i itself is included, so an album may stay put.
  // Written out because std::shuffle may order differently from one library to another.
  for (std::int32_t i = albums - 1; i > 0; --i) {
    std::swap(order[static_cast<std::size_t>(i)],
              order[static_cast<std::size_t>(random.Between(0, i))]);
  }

  std::vector<std::int32_t> first(static_cast<std::size_t>(albums));
  std::int32_t next = 0;
  // Running sum from zero in album-number order: counts 3, 0, 2 give first songs 0, 3, 3, so an
  // empty album shares its number with the next.
  for (std::size_t a = 0; a < first.size(); ++a) {
    first[a] = next;
    next += counts[a];
  }

  CollectionPlan plan;
  plan.albums = albums;
  plan.songs = shape.songs;
  plan.seed = shape.seed;
  plan.index.reserve(static_cast<std::size_t>(albums));
  for (std::int32_t album : order) {
    auto a = static_cast<std::size_t>(album);
    if (!Fits<6>(first[a])) throw std::invalid_argument("an old FirstSongNo needs seven digits");
    plan.index.push_back({album, first[a], counts[a]});
  }
  if (LastNewFirstSongNo(plan) > kMaxFirstSongNo) {
    throw std::invalid_argument("the last album's new FirstSongNo needs seven digits");
  }
  return plan;
}

std::int64_t LastNewFirstSongNo(const CollectionPlan& plan) {
  // back() on an empty vector is undefined. Otherwise the counts add up to plan.songs, so taking
  // off the last one leaves the songs before it.
  if (plan.index.empty()) return 0;
  return static_cast<std::int64_t>(plan.songs) - plan.index.back().song_count;
}

void WriteCollection(const CollectionPlan& plan, const std::string& folder,
                     const std::string& base) {
  // A stream of its own, so that the texts do not depend on how the plan
  // was drawn.
  Random random(plan.seed ^ 0x5A454C564F424E43ull);
  std::string stem = folder + "/" + base;

  RecordWriter index(stem + ".ndx");
  for (const IndexEntry& entry : plan.index) {
    IndexRecord record;
    FillText(record.IndexText1, random);
    FillText(record.IndexText2, random);
    FillText(record.IndexText3, random);
    FillNumber(record.AlbumNo, entry.album_no);
    FillNumber(record.FirstSongNo, entry.first_song_no);
    FillNumber(record.SongCount, entry.song_count);
    record.Mark = static_cast<std::uint8_t>(random.Next());
    index.Put(record);
  }
  index.Finish();

  RecordWriter albums(stem + ".alb");
  // Goes by album number, not index order, so that a record's position in the file is the number
  // the index gives for it.
  for (std::int32_t a = 0; a < plan.albums; ++a) {
    AlbumRecord10 record;
    FillText(record.AlbumText1, random);
    FillText(record.AlbumText2, random);
    FillText(record.AlbumText3, random);
    FillText(record.AlbumText4, random);
    FillText(record.AlbumText5, random);
    FillText(record.AlbumText6, random);
    FillText(record.AlbumText7, random);
    FillText(record.AlbumText8, random);
    record.AlbumByte1 = static_cast<std::uint8_t>(random.Next());
    FillText(record.AlbumText9, random);
    FillText(record.AlbumText10, random);
    FillText(record.AlbumText11, random);
    albums.Put(record);
  }
  albums.Finish();

  RecordWriter songs(stem + ".sng");
  for (std::int32_t s = 0; s < plan.songs; ++s) {
    SongRecord10 record;
    FillText(record.SongText1, random);
    FillText(record.SongText2, random);
    FillText(record.SongText3, random);
    FillText(record.SongText4, random);
    FillText(record.SongText5, random);
    FillText(record.SongText6, random);
    songs.Put(record);
  }
  songs.Finish();
}

}  // namespace zelvo::bench
