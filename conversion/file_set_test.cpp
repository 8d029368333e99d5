#include "conversion/file_set.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "conversion/collection_files.h"
#include "conversion/run_failure.h"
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
      {"ninechars.alb", "ninechar"},  // first dot is the tenth character
      {"eightchr.alb", "eightchr"},
      {"12345678.x.y", "12345678"},
      {".alb", ""},
      {"", ""},
      {"music", "music"},
      {std::string(300, 'z') + ".alb", "zzzzzzzz"},
      {std::string("ab\0c.alb", 8), std::string("ab\0c", 4)},
      // Eight characters of a UTF-8 name, never a part of one.
      {"M\xC3\xBCllerin.alb", "M\xC3\xBCllerin"},     // Müllerin, 9 bytes
      {"M\xC3\xBClleri.alb", "M\xC3\xBClleri"},       // seven characters
      {"M\xC3\xBCllerinnen.alb", "M\xC3\xBCllerin"},  // nine: the ninth goes
      {"\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F\xC3\xA4",
       "\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F"},  // äöüßäöüßä
      {"\xE3\x83\xA9\xE3\x82\xA4\xE3\x83\x96\xE3\x83\xA9\xE3\x83\xAA.alb",
       "\xE3\x83\xA9\xE3\x82\xA4\xE3\x83\x96\xE3\x83\xA9\xE3\x83\xAA"},  // ライブラリ
      {"\xF0\x9F\x8E\xB5\xF0\x9F\x8E\xB5\xF0\x9F\x8E\xB5\xF0\x9F\x8E\xB5"
       "\xF0\x9F\x8E\xB5\xF0\x9F\x8E\xB5\xF0\x9F\x8E\xB5\xF0\x9F\x8E\xB5\xF0\x9F\x8E\xB5",
       "\xF0\x9F\x8E\xB5\xF0\x9F\x8E\xB5\xF0\x9F\x8E\xB5\xF0\x9F\x8E\xB5"
       "\xF0\x9F\x8E\xB5\xF0\x9F\x8E\xB5\xF0\x9F\x8E\xB5\xF0\x9F\x8E\xB5"},  // 32 bytes
      // Not UTF-8 (Windows-1252 bytes): eight bytes, as ever.
      {"M\xFCllerinnen.alb", "M\xFCllerin"},
      {"\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F\xFF.alb", "\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F"},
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

  // The whole base name reaches each of the six names.
  const std::string eight_cjk =
      "\xE9\x9F\xB3\xE6\xA5\xBD\xE9\x9F\xB3\xE6\xA5\xBD\xE9\x9F\xB3\xE6\xA5\xBD\xE9\x9F\xB3\xE6\xA5"
      "\xBD";
  CollectionNames wide = BuildCollectionNames("", eight_cjk + "\xE9\x9F\xB3.alb");
  EXPECT_EQ(wide.OldIndex, eight_cjk + ".ndx");
  EXPECT_EQ(wide.OldSong, eight_cjk + ".sng");
  EXPECT_EQ(wide.NewAlbum, eight_cjk + ".cd");

  CollectionNames bare = BuildCollectionNames("", ".hidden");
  EXPECT_EQ(bare.OldIndex, ".ndx");
  EXPECT_EQ(bare.NewSong, ".sg");
  EXPECT_EQ(BuildCollectionNames("/", "a.alb").OldIndex, "/a.ndx");
  EXPECT_EQ(BuildCollectionNames("dir/", "a.alb").OldIndex, "dir/a.ndx");
}

// Each of the six files is named, recognised and called by its row of the
// one table: the run's names end in its extension, a name in any case finds
// the row again, and messages call the file by the row's role.
TEST(CollectionFiles, EveryFileIsNamedFoundAndCalledByItsRow) {
  const CollectionNames names = BuildCollectionNames("folder", "Music.alb");
  const std::string* by_role[] = {&names.OldIndex, &names.OldAlbum, &names.OldSong,
                                  &names.NewIndex, &names.NewAlbum, &names.NewSong};
  for (std::size_t i = 0; i < kCollectionFiles.size(); ++i) {
    const RecordLayout& row = kCollectionFiles[i];
    SCOPED_TRACE(row.role_name);
    EXPECT_EQ(*by_role[i], JoinPath("folder", "Music" + std::string(row.extension)));
    std::string shouted = BareFileName(*by_role[i]);
    for (char& c : shouted) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(LayoutOfFile(shouted), &row);
    EXPECT_EQ(RoleAndName(row.role, *by_role[i]),
              std::string(row.role_name) + " Music" + std::string(row.extension));
  }
  EXPECT_EQ(LayoutOfFile("music.txt"), nullptr);
  EXPECT_EQ(LayoutOfFile("ndx"), nullptr);
}

}  // namespace
}  // namespace zelvo
