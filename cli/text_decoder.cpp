#include "cli/text_decoder.h"

#include "storage/display_text.h"

namespace zelvo {
namespace {

// Whether name names Windows-1252, in any case, with or without "-", "_"
// and spaces, as iconv and Windows name it.
bool NamesWindows1252(std::string_view name) {
  std::string normal;
  for (char c : name) {
    if (c == '-' || c == '_' || c == ' ') continue;
    normal += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return normal == "windows1252" || normal == "cp1252" || normal == "1252" || normal == "msansi";
}

}  // namespace

TextDecoder::TextDecoder(const std::string& encoding) {
  if (!NamesWindows1252(encoding)) state_ = OpenSet(encoding);
}

TextDecoder::~TextDecoder() = default;

std::string TextDecoder::Decode(std::string_view bytes) {
  return state_ ? DecodeSet(*state_, bytes) : Windows1252ToUtf8(bytes);
}

}  // namespace zelvo
