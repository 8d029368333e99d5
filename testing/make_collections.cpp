// make_collections FOLDER: writes old collections, one folder each, that the
// two builds of the command must convert alike: clean ones, messy ones
// (length bytes past their fields, texts of every byte, bytes past a text's
// length) and failing ones (each way a record can point wrong, a missing
// file, an empty index).  Each folder's name says what it holds.
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "testing/collection.h"

namespace zelvo::testing {
namespace {

// Many albums and songs, every byte value somewhere in a text.
OldCollection Large() {
  OldCollection c;
  for (int a = 0; a < 300; ++a) {
    std::string title = "Album " + std::to_string(a) + " \xE9\xFC\x80";
    c.AddAlbum(title, static_cast<std::uint8_t>(a));
    for (int s = 0; s < 4; ++s) c.AddSong("Song " + std::to_string(a) + "." + std::to_string(s));
  }
  for (int a = 0; a < 300; ++a) {
    c.AddIndex(std::to_string(a), std::to_string(a * 4), a % 7 == 0 ? "0" : "4",
               "Entry " + std::to_string(a), static_cast<std::uint8_t>(a * 13));
  }
  return c;
}

OldCollection Messy() {
  OldCollection c = SmallCollection();
  c.albums[0].AlbumText2.length = 200;  // past its field: cut to 50
  c.index[1].IndexText3.length = 12;
  std::string every;
  for (int b = 1; b < 256 && every.size() < 30; b += 9) every += static_cast<char>(b);
  SetText(c.index[2].IndexText1, every);
  SetText(c.index[3].IndexText1, "x");  // shorter than the one before it
  SetText(c.index[0].SongCount, " 3");
  SetText(c.index[3].AlbumNo, "$0");
  return c;
}

struct Case {
  const char* name;
  std::function<OldCollection()> make;
  const char* remove = nullptr;  // an old file left out
};

}  // namespace
}  // namespace zelvo::testing

int main(int argc, char** argv) {
  using namespace zelvo::testing;
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_collections FOLDER\n");
    return 2;
  }
  auto spoil = [](auto change) {
    return [change] {
      OldCollection c = SmallCollection();
      change(c);
      return c;
    };
  };
  const Case cases[] = {
      {"clean-small", SmallCollection},
      {"clean-large", Large},
      {"messy", Messy},
      {"fails-album-past-end", spoil([](OldCollection& c) { SetText(c.index[2].AlbumNo, "9"); })},
      {"fails-negative-album", spoil([](OldCollection& c) { SetText(c.index[1].AlbumNo, "-1"); })},
      {"fails-album-no-text", spoil([](OldCollection& c) { SetText(c.index[2].AlbumNo, "1 2"); })},
      {"fails-control-bytes",
       spoil([](OldCollection& c) { SetText(c.index[1].SongCount, "\x1b[J"); })},
      {"fails-songs-past-end",
       spoil([](OldCollection& c) { SetText(c.index[3].FirstSongNo, "6"); })},
      {"fails-negative-song",
       spoil([](OldCollection& c) { SetText(c.index[0].FirstSongNo, "-2"); })},
      {"fails-empty-index", spoil([](OldCollection& c) { c.index.clear(); })},
      {"fails-missing-songs", SmallCollection, "music.sng"},
  };
  for (const Case& c : cases) {
    std::string folder = std::string(argv[1]) + "/" + c.name;
    std::filesystem::create_directories(folder);
    c.make().Write(folder);
    if (c.remove != nullptr) std::filesystem::remove(folder + "/" + c.remove);
  }
  return 0;
}
