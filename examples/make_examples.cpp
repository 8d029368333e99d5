// Writes the sample collection: sample.ndx, sample.alb and sample.sng in the
// folder given, the same bytes every time; and a damaged copy of it for
// zelvo-convert --salvage: damaged.ndx, whose index has the sample's records
// and, between them, records whose numbers name nothing that the old files
// hold, with damaged.alb and damaged.sng equal to the sample's.
//
//   make_examples FOLDER
//
// Texts are Windows-1252, as 1.0x/1.1x collections store them.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "conversion/records.h"
#include "storage/counted_string.h"

namespace {

using zelvo::AlbumRecord10;
using zelvo::IndexRecord;
using zelvo::SongRecord10;

template <std::size_t N>
void Set(zelvo::CountedString<N>& field, std::string_view text) {
  zelvo::TextToCounted(field, N, text);
}

struct Album {
  const char* title;
  const char* artist;
  const char* label;
  const char* genre;
  const char* year;
  const char* medium;
  const char* catalogue;
  std::uint8_t rating;
  std::vector<const char*> songs;  // title, composer, length, side, track, bpm: "|"-separated
};

// The last album has no songs; the second's artist fills its field exactly.
const std::vector<Album> kAlbums = {
    {"Harbour Lights",
     "The Saltmarsh Quartet",
     "Driftwood Records",
     "Jazz",
     "1987",
     "CD",
     "DW0412",
     4,
     {"Lantern on the Quay|M. Oosterhuis|4:12|A|1|96", "Low Tide Waltz|M. Oosterhuis|3:48|A|2|84",
      "Gulls Over Scheveningen|R. Vermeer|5:03|B|3|102"}},
    {"Caf\xE9 Nocturne",
     "Orchestre de la Rue Saint-Andr\xE9 des Arts et Fr\xE8res",
     "Mis\xE8re & Fils",
     "Chanson",
     "1979",
     "LP",
     "MF79-2",
     5,
     {"Pluie sur la Seine|A. Delorme|3:21|A|1|72", "Le Dernier M\xE9tro|A. Delorme|4:40|A|2|110"}},
    {"Northern Wires",
     "Kestrel Avenue",
     "Polar Tape",
     "Electronic",
     "1994",
     "CD",
     "PT-17",
     3,
     {"Static Aurora|J. Lind|6:15|1|1|128", "Ferry to \xC5land|J. Lind|4:02|1|2|120",
      "Copper Skyline|S. Aho|5:30|1|3|124", "Quiet Fields|S. Aho|7:11|1|4|90"}},
    {"Unsorted Tapes", "Various", "", "Misc", "", "MC", "", 0, {}},
};

std::vector<std::string> Split(std::string_view text) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    std::size_t bar = text.find('|', start);
    parts.emplace_back(text.substr(start, bar - start));
    if (bar == std::string_view::npos) return parts;
    start = bar + 1;
  }
}

template <typename Record>
void Append(std::string& bytes, const Record& record) {
  bytes.append(reinterpret_cast<const char*>(&record), sizeof record);
}

bool WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// The damaged index: the sample's four records, each followed by one whose
// numbers are damaged in one of the ways an old index is: a number field
// that is no integer, an album past the album file, a run of songs past the
// song file, a first song before its start.
std::string DamagedIndex(const std::string& sample) {
  struct Damage {
    const char* title;
    const char* album_no;
    const char* first_song_no;
    const char* song_count;
  };
  const Damage kDamage[] = {
      {"Lost Reel", "?4", "0", "1"},
      {"Missing Sleeve", "7", "3", "2"},
      {"Long Player", "2", "8", "3"},
      {"Backwards Tape", "3", "-3", "2"},
  };
  std::string bytes;
  for (std::size_t i = 0; i < std::size(kDamage); ++i) {
    bytes.append(sample, i * sizeof(IndexRecord), sizeof(IndexRecord));
    IndexRecord entry{};
    Set(entry.IndexText1, kDamage[i].title);
    Set(entry.IndexText2, "Unknown");
    Set(entry.IndexText3, "Misc");
    Set(entry.AlbumNo, kDamage[i].album_no);
    Set(entry.FirstSongNo, kDamage[i].first_song_no);
    Set(entry.SongCount, kDamage[i].song_count);
    Append(bytes, entry);
  }
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "Usage: make_examples FOLDER\n");
    return 2;
  }
  std::string index_bytes, album_bytes, song_bytes;
  int song_no = 0;
  for (std::size_t a = 0; a < kAlbums.size(); ++a) {
    const Album& album = kAlbums[a];
    AlbumRecord10 record{};  // every byte past a text is zero
    Set(record.AlbumText1, album.title);
    Set(record.AlbumText2, album.artist);
    Set(record.AlbumText3, album.label);
    Set(record.AlbumText4, album.genre);
    Set(record.AlbumText5, album.year);
    Set(record.AlbumText6, album.medium);
    Set(record.AlbumText7, album.catalogue);
    Set(record.AlbumText8, album.songs.empty() ? "N" : "Y");
    record.AlbumByte1 = album.rating;
    Set(record.AlbumText9, "Shelf " + std::to_string(a + 1));
    Set(record.AlbumText10, "Bought 199" + std::to_string(a));
    Set(record.AlbumText11, "ok");
    Append(album_bytes, record);

    IndexRecord entry{};
    Set(entry.IndexText1, album.title);
    Set(entry.IndexText2, album.artist);
    Set(entry.IndexText3, album.genre);
    Set(entry.AlbumNo, std::to_string(a));
    Set(entry.FirstSongNo, std::to_string(song_no));
    Set(entry.SongCount, std::to_string(album.songs.size()));
    entry.Mark = static_cast<std::uint8_t>(a == 1 ? 1 : 0);
    Append(index_bytes, entry);

    for (const char* line : album.songs) {
      std::vector<std::string> part = Split(line);
      SongRecord10 song{};
      Set(song.SongText1, part[0]);
      Set(song.SongText2, part[1]);
      Set(song.SongText3, part[2]);
      Set(song.SongText4, part[3]);
      Set(song.SongText5, part[4]);
      Set(song.SongText6, part[5]);
      Append(song_bytes, song);
      ++song_no;
    }
  }
  std::string damaged_bytes = DamagedIndex(index_bytes);
  for (const auto& [stem, index] :
       {std::pair{"sample", &index_bytes}, {"damaged", &damaged_bytes}}) {
    std::string path = std::string(argv[1]) + "/" + stem;
    if (!WriteFile(path + ".ndx", *index) || !WriteFile(path + ".alb", album_bytes) ||
        !WriteFile(path + ".sng", song_bytes)) {
      std::fprintf(stderr, "make_examples: cannot write %s.*\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
