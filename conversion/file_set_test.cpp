#include "conversion/file_set.h"

#include <gtest/gtest.h>

namespace zelvo {
namespace {

TEST(DeriveBaseName, TakesTheCharactersBeforeTheFirstDotCutToEight) {
  struct Case {
    std::string bare_name, base;
  } cases[] = {
      {"music.alb", "music"},
      {"a.b.c", "a"},
      {"verylongname", "verylong"},
      {"ninechars.alb", "ninechar"},   // first dot is the tenth character
      {"eightchr.alb", "eightchr"},
      {"12345678.x.y", "12345678"},
      {".alb", ""},
      {"", ""},
      {"music", "music"},
      {std::string(300, 'z') + ".alb", "zzzzzzzz"},
      {std::string("ab\0c.alb", 8), std::string("ab\0c", 4)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CountedToText(DeriveBaseName(c.bare_name)), c.base) << c.bare_name;
  }
}

TEST(BuildCollectionNames, JoinsTheFolderWithTheSixNames) {
  CollectionNames names = BuildCollectionNames("/data/cds", "Music.ALB");
  EXPECT_EQ(names.OldIndex, "/data/cds/Music.ndx");
  EXPECT_EQ(names.OldAlbum, "/data/cds/Music.alb");
  EXPECT_EQ(names.OldSong, "/data/cds/Music.sng");
  EXPECT_EQ(names.NewIndex, "/data/cds/Music.dx");
  EXPECT_EQ(names.NewAlbum, "/data/cds/Music.cd");
  EXPECT_EQ(names.NewSong, "/data/cds/Music.sg");

  CollectionNames bare = BuildCollectionNames("", ".hidden");
  EXPECT_EQ(bare.OldIndex, ".ndx");
  EXPECT_EQ(bare.NewSong, ".sg");
  EXPECT_EQ(BuildCollectionNames("/", "a.alb").OldIndex, "/a.ndx");
  EXPECT_EQ(BuildCollectionNames("dir/", "a.alb").OldIndex, "dir/a.ndx");
}

}  // namespace
}  // namespace zelvo
