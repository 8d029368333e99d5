#include "conversion/file_set.h"

#include <gtest/gtest.h>

#include "storage/path.h"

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
  // The folder is joined as this system joins paths ("/" or "\\").
  CollectionNames names = BuildCollectionNames("/data/cds", "Music.ALB");
  EXPECT_EQ(names.OldIndex, JoinPath("/data/cds", "Music.ndx"));
  EXPECT_EQ(names.OldAlbum, JoinPath("/data/cds", "Music.alb"));
  EXPECT_EQ(names.OldSong, JoinPath("/data/cds", "Music.sng"));
  EXPECT_EQ(names.NewIndex, JoinPath("/data/cds", "Music.dx"));
  EXPECT_EQ(names.NewAlbum, JoinPath("/data/cds", "Music.cd"));
  EXPECT_EQ(names.NewSong, JoinPath("/data/cds", "Music.sg"));
  EXPECT_EQ(BuildCollectionNames("/data/cds/", "m.alb").OldIndex, "/data/cds/m.ndx");

  CollectionNames bare = BuildCollectionNames("", ".hidden");
  EXPECT_EQ(bare.OldIndex, ".ndx");
  EXPECT_EQ(bare.NewSong, ".sg");
  EXPECT_EQ(BuildCollectionNames("/", "a.alb").OldIndex, "/a.ndx");
  EXPECT_EQ(BuildCollectionNames("dir/", "a.alb").OldIndex, "dir/a.ndx");
}

}  // namespace
}  // namespace zelvo
