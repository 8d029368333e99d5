#include "storage/path.h"

#include <gtest/gtest.h>

#include <string>

namespace zelvo {
namespace {

TEST(BareFileName, TakesWhatFollowsTheLastSeparator) {
  struct Case {
    std::string path, expected;
  } cases[] = {
      {"C:\\music\\old\\music.alb", "music.alb"},
      {"C:\\a:b\\c:d.alb", "d.alb"},
      {"a\\b:c", "c"},
      {"music.alb", "music.alb"},
#ifdef _WIN32
      {"/home/x/music.alb", "music.alb"},  // Windows takes either slash
#else
      {"/home/x/music.alb", "/home/x/music.alb"},  // "/" is no separator
#endif
      {"", ""},
      {"C:", ""},
      {"dir\\", ""},
      {std::string(300, 'n'), std::string(255, 'n')},
  };
  for (const Case& c : cases) EXPECT_EQ(BareFileName(c.path), c.expected) << c.path;
}

TEST(PathFileName, LastComponentOfThisSystemsPaths) {
  EXPECT_EQ(PathFileName("/home/x/music.alb"), "music.alb");
  EXPECT_EQ(PathFileName("music.alb"), "music.alb");
#ifdef _WIN32
  EXPECT_EQ(PathFileName("C:\\x\\music.alb"), "music.alb");
  EXPECT_EQ(PathFileName("C:music.alb"), "music.alb");
  EXPECT_EQ(PathFolder("C:\\x\\music.alb"), "C:\\x");
  EXPECT_EQ(PathFolder("C:\\music.alb"), "C:\\");
  EXPECT_EQ(PathFolder("C:music.alb"), "C:");
  EXPECT_EQ(JoinPath("C:", "music.dx"), "C:music.dx");
  EXPECT_EQ(JoinPath("C:\\x", "music.dx"), "C:\\x\\music.dx");
#else
  EXPECT_EQ(PathFileName("a:b\\c.alb"), "a:b\\c.alb");
#endif
  EXPECT_EQ(PathFileName("dir/"), "");
  EXPECT_EQ(PathFileName("d/" + std::string(300, 'n')), std::string(255, 'n'));
  EXPECT_EQ(PathFolder("/home/x/music.alb"), "/home/x");
  EXPECT_EQ(PathFolder("/music.alb"), "/");
  EXPECT_EQ(PathFolder("music.alb"), "");
}

TEST(EqualIgnoringAsciiCase, OnlyAsciiLettersFold) {
  EXPECT_TRUE(EqualIgnoringAsciiCase("MUSIC.NDX", "music.ndx"));
  EXPECT_TRUE(EqualIgnoringAsciiCase("", ""));
  EXPECT_FALSE(EqualIgnoringAsciiCase("music.ndx", "music.nd"));
  EXPECT_FALSE(EqualIgnoringAsciiCase("\xC9T\xC9", "\xE9t\xE9"));  // Windows-1252 letters stay
  EXPECT_FALSE(EqualIgnoringAsciiCase("[", "{"));  // 0x5B and 0x7B are no letters
}

TEST(FolderToOpen, AndJoinPath) {
  EXPECT_EQ(FolderToOpen("music.alb"), ".");
  EXPECT_EQ(FolderToOpen("d/music.alb"), "d");
  EXPECT_EQ(FolderToOpen("/music.alb"), "/");
  EXPECT_EQ(JoinPath("", "music.dx"), "music.dx");
  EXPECT_EQ(JoinPath("d/", "music.dx"), "d/music.dx");
#ifndef _WIN32
  EXPECT_EQ(JoinPath("d", "music.dx"), "d/music.dx");
#endif
}

}  // namespace
}  // namespace zelvo
