// make_long_collection FOLDER SONGS: writes music.ndx, music.alb and
// music.sng in FOLDER: one index record whose album has 65,535 songs ("-1"
// in 16 bits), of which the song file holds only the first SONGS.  Its one
// pass reads them all and then fails at the song file's end, so that the
// window's tests can look at the window while it converts, before any
// report has drawn anything.
#include <cstdio>
#include <string>

#include "testing/collection.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_long_collection FOLDER SONGS\n");
    return 2;
  }
  zelvo::testing::OldCollection long_one;
  long_one.AddAlbum("Long");
  for (int s = std::stoi(argv[2]); s > 0; --s) long_one.AddSong("Song " + std::to_string(s));
  long_one.AddIndex("0", "0", "-1");
  long_one.Write(argv[1]);
  return 0;
}
