#include "storage/path.h"

#include <gtest/gtest.h>

#include <string>

namespace zelvo {
namespace {

TEST(BareFileName, TakesWhatFollowsTheLastSeparatorOfThisSystem) {
  struct Case {
    std::string path, expected;
  } cases[] = {
      {"/home/x/music.alb", "music.alb"},
      {"music.alb", "music.alb"},
      {"dir/", ""},
      {"", ""},
      {"d/" + std::string(300, 'n'), std::string(255, 'n')},
      // 255 characters, not bytes: 300 two-byte characters keep 255 of them.
      {[] {
         std::string s;
         for (int i = 0; i < 300; ++i) s += "\xC3\xA9";
         return s;
       }(),
       [] {
         std::string s;
         for (int i = 0; i < 255; ++i) s += "\xC3\xA9";
         return s;
       }()},
      {"/m/" + std::string(300, '\xE9'), std::string(255, '\xE9')},  // no UTF-8: bytes
#ifdef _WIN32
      {"C:\\music\\old\\music.alb", "music.alb"},
      {"C:\\a:b\\c:d.alb", "d.alb"},
      {"C:music.alb", "music.alb"},
      {"C:", ""},
      {"dir\\", ""},
      {"C:\\x/y\\music.alb", "music.alb"},  // Windows takes either slash
#else
      {"a:b\\c.alb", "a:b\\c.alb"},  // ":" and "\" are ordinary characters here
      {"C:\\music\\music.alb", "C:\\music\\music.alb"},
#endif
  };
  for (const Case& c : cases) EXPECT_EQ(BareFileName(c.path), c.expected) << c.path;
}

TEST(LeadingCharacterBytes, CutsAfterCharactersWhereTheTextIsUtf8) {
  struct Case {
    std::string text;
    std::size_t characters, bytes;
  } cases[] = {
      {"music", 8, 5},
      {"verylongname", 8, 8},
      {"M\xC3\xBCllerin", 8, 9},        // Müllerin: eight characters, nine bytes
      {"M\xC3\xBCllerinnen", 8, 9},     // nine characters: the ninth goes
      {"M\xC3\xBC\xC3\xB6ller", 7, 9},  // Müöller: seven, all kept
      {"\xE3\x83\xA9\xE3\x82\xA4\xE3\x83\x96\xE3\x83\xA9\xE3\x83\xAA", 8, 15},  // ライブラリ
      {"\xF0\x9F\x8E\xB5\xF0\x9F\x8E\xB6", 1, 4},  // a character outside the BMP
      {"", 8, 0},
      {"abc", 0, 0},
      // No UTF-8 (Windows-1252 "Müllerinnen", a stray continuation byte, an
      // overlong "/", a surrogate, a cut sequence): a character is a byte.
      {"M\xFCllerinnen", 8, 8},
      {"\x80"
       "abcdefghij",
       8, 8},
      {"\xC0\xAF"
       "abcdefghij",
       8, 8},
      {"\xED\xA0\x80"
       "abcdefgh",
       8, 8},
      {"abcdefg\xC3", 8, 8},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LeadingCharacterBytes(c.text, c.characters), c.bytes) << c.text;
  }
}

TEST(PathFolder, WhatComesBeforeTheLastComponent) {
#ifdef _WIN32
  EXPECT_EQ(PathFolder("C:\\x\\music.alb"), "C:\\x");
  EXPECT_EQ(PathFolder("C:\\music.alb"), "C:\\");
  EXPECT_EQ(PathFolder("C:music.alb"), "C:");
  EXPECT_EQ(JoinPath("C:", "music.dx"), "C:music.dx");
  EXPECT_EQ(JoinPath("C:\\x", "music.dx"), "C:\\x\\music.dx");
#endif
  EXPECT_EQ(PathFolder("/home/x/music.alb"), "/home/x");
  EXPECT_EQ(PathFolder("/music.alb"), "/");
  EXPECT_EQ(PathFolder("music.alb"), "");
}

TEST(EqualIgnoringAsciiCase, OnlyAsciiLettersFold) {
  EXPECT_TRUE(EqualIgnoringAsciiCase("MUSIC.NDX", "music.ndx"));
  EXPECT_TRUE(EqualIgnoringAsciiCase("", ""));
  EXPECT_FALSE(EqualIgnoringAsciiCase("music.ndx", "music.nd"));
  EXPECT_FALSE(EqualIgnoringAsciiCase("\xC9T\xC9", "\xE9t\xE9"));  // Windows-1252 letters stay
  EXPECT_FALSE(EqualIgnoringAsciiCase("[", "{"));                  // 0x5B and 0x7B are no letters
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
