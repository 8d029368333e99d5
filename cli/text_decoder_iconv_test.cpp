// The text decoder on iconv: every set iconv lists.
#include <gtest/gtest.h>
#include <iconv.h>

#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "cli/text_decoder.h"

namespace zelvo {
namespace {

// Every name iconv lists, over every byte value and over random texts: no
// crash however much UTF-8 a byte makes, and always UTF-8.
TEST(TextDecoder, DecodesAnyBytesInEveryEncodingIconvLists) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> list(::popen("iconv -l", "r"), &::pclose);
  ASSERT_NE(list, nullptr);
  std::vector<std::string> names;
  for (char line[256]; std::fgets(line, sizeof line, list.get()) != nullptr;) {
    std::string name(line);
    name.erase(name.find_last_not_of("/\n") + 1);  // "WINDOWS-1252//"
    if (!name.empty()) names.push_back(name);
  }
  ASSERT_GT(names.size(), 100u);
  // Every byte value, long random texts, and many short ones: four bytes of
  // TSCII such as EF E2 D7 87 make 27 bytes of UTF-8.
  std::vector<std::string> texts{"\xEF\xE2\xD7\x87"};
  texts.reserve(1 + 256 + 8 + 512);
  for (int byte = 0; byte < 256; ++byte) texts.emplace_back(6, static_cast<char>(byte));
  std::mt19937 random(20240131);
  for (int i = 0; i < 8 + 512; ++i) {
    std::string text(i < 8 ? std::uniform_int_distribution<std::size_t>(1, 255)(random) : 4, '\0');
    for (char& c : text) c = static_cast<char>(random());
    texts.push_back(text);
  }
  iconv_t utf8 = ::iconv_open("UTF-32LE", "UTF-8");
  ASSERT_NE(utf8, reinterpret_cast<iconv_t>(-1));  // NOLINT(performance-no-int-to-ptr)
  auto is_utf8 = [&](std::string text) {
    std::string wide(text.size() * 4, '\0');
    char* in = text.data();
    char* out = wide.data();
    std::size_t in_left = text.size(), out_left = wide.size();
    return ::iconv(utf8, &in, &in_left, &out, &out_left) != static_cast<std::size_t>(-1);
  };
  for (const std::string& name : names) {
    std::unique_ptr<TextDecoder> decoder;
    ASSERT_NO_THROW(decoder = std::make_unique<TextDecoder>(name)) << name;
    for (const std::string& text : texts) {
      const std::string decoded = decoder->Decode(text);
      ASSERT_TRUE(is_utf8(decoded)) << name << " of byte " << unsigned(text[0] & 0xFF);
    }
  }
  ::iconv_close(utf8);
  TextDecoder tscii("TSCII");
  EXPECT_EQ(tscii.Decode("\x82").size(), 12u);             // four Tamil letters
  EXPECT_EQ(tscii.Decode("\xEF\xE2\xD7\x87"), "ஞ்பூவுக்ஷ");  // 27 bytes, as iconv(1) has it
  TextDecoder ucs4("UCS-4");                               // past U+10FFFF, then "A"
  EXPECT_EQ(ucs4.Decode(std::string("\x01\x01\x01\x01\0\0\0A", 8)), "\uFFFDA");
}

}  // namespace
}  // namespace zelvo
