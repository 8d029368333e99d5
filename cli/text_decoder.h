// The 8-bit characters of text fields, as UTF-8.
//
// Windows-1252, the set of the collection's texts, is decoded by the one
// rule that every program shows record bytes with (Windows1252ToUtf8): its
// five undefined bytes become the control characters of the same number.
// Any other set is the platform's: one file per platform sits behind this
// class (text_decoder_iconv.cpp on glibc's iconv, text_decoder_win32.cpp on
// Windows' code pages; the build picks one).  Both give the same UTF-8 for
// the same bytes in the sets that both know: a byte or a sequence that the
// encoding does not define becomes U+FFFD, and what follows it is decoded
// on.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace zelvo {

// A set's name in lower case without "-", "_" and spaces, as names are
// compared: "Windows_1252" and "windows-1252" are one.
std::string NormalizedEncodingName(std::string_view name);

class TextDecoder {
 public:
  // The names the constructor takes, as the help of --encoding tells them.
  static const char* const kNames;

  // Throws std::invalid_argument ("unknown encoding NAME") for an encoding
  // that the platform does not know.
  explicit TextDecoder(const std::string& encoding);
  ~TextDecoder();
  TextDecoder(const TextDecoder&) = delete;
  TextDecoder& operator=(const TextDecoder&) = delete;

  // Always well-formed UTF-8.
  std::string Decode(std::string_view bytes);

 private:
  // A set of the platform's; none for Windows-1252.
  struct State;
  struct CloseSet {
    void operator()(State* state) const;
  };
  using SetHandle = std::unique_ptr<State, CloseSet>;
  // The platform's: throws as the constructor does.
  static SetHandle OpenSet(const std::string& encoding);
  static std::string DecodeSet(State& state, std::string_view bytes);

  SetHandle state_;
};

}  // namespace zelvo
