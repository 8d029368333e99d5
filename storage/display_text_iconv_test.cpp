// The Windows-1252 table against glibc's own, where glibc is.
#include <gtest/gtest.h>
#include <iconv.h>

#include <string>
#include <string_view>

#include "storage/display_text.h"

namespace zelvo {
namespace {

// The five bytes Windows-1252 leaves undefined.
bool Undefined(unsigned byte) {
  return byte == 0x81 || byte == 0x8D || byte == 0x8F || byte == 0x90 || byte == 0x9D;
}

// glibc's own table of the code page agrees on every byte it defines.
TEST(Windows1252ToUtf8, AgreesWithIconvOnEveryDefinedByte) {
  iconv_t cd = ::iconv_open("UTF-8", "WINDOWS-1252");
  ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));  // NOLINT(performance-no-int-to-ptr)
  for (unsigned byte = 0; byte < 256; ++byte) {
    if (Undefined(byte)) continue;
    char in_byte = static_cast<char>(byte);
    char out_bytes[8] = {};
    char* in = &in_byte;
    char* out = out_bytes;
    std::size_t in_left = 1, out_left = sizeof out_bytes;
    ASSERT_NE(::iconv(cd, &in, &in_left, &out, &out_left), static_cast<std::size_t>(-1)) << byte;
    EXPECT_EQ(Windows1252ToUtf8(std::string_view(&in_byte, 1)),
              std::string(out_bytes, sizeof out_bytes - out_left))
        << "byte " << byte;
  }
  ::iconv_close(cd);
}

}  // namespace
}  // namespace zelvo
