/*
 * Decodes bytes by an encoding chosen once, at construction: a Windows-1252 name leaves state_
 * unset, which sends Decode to Windows1252ToUtf8, and other names go to OpenSet.
 */
#include "cli/text_decoder.h"

#include "storage/display_text.h"

namespace zelvo {

// "Windows-1252" and "WINDOWS_1252" both give "windows1252"; only ASCII letters are lowered,
// whatever the locale.
std::string NormalizedEncodingName(std::string_view name) {
  std::string normal;
  for (char c : name) {
    if (c == '-' || c == '_' || c == ' ') continue;
    normal += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return normal;
}

TextDecoder::TextDecoder(const std::string& encoding) {
  // Windows-1252 by any of the names that iconv and Windows give it.
  const std::string normal = NormalizedEncodingName(encoding);
  const bool windows_1252 =
      normal == "windows1252" || normal == "cp1252" || normal == "1252" || normal == "msansi";
  // OpenSet gets the caller's spelling; the normalized one serves only the comparison above.
  if (!windows_1252) state_ = OpenSet(encoding);
}

TextDecoder::~TextDecoder() = default;

std::string TextDecoder::Decode(std::string_view bytes) {
  return state_ ? DecodeSet(*state_, bytes) : Windows1252ToUtf8(bytes);
}

}  // namespace zelvo
