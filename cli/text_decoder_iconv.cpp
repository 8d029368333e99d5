// The text decoder on glibc's iconv.
#include <iconv.h>

#include <cerrno>
#include <new>
#include <stdexcept>

#include "cli/text_decoder.h"

namespace zelvo {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// glibc writes a character past U+10FFFF (UCS-4 holds 31 bits) in the
// long forms that UTF-8 no longer has; such a character is replaced like an
// undefined byte.  Every other sequence iconv writes is well formed.
std::string WithoutPastUnicode(std::string text) {
  std::size_t at = 0;
  while ((at = text.find_first_of("\xF4\xF5\xF6\xF7\xF8\xF9\xFA\xFB\xFC\xFD", at)) !=
         std::string::npos) {
    auto byte = [&](std::size_t i) {
      return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u;
    };
    if (byte(at) == 0xF4 && byte(at + 1) < 0x90) {
      at += 4;
      continue;
    }
    std::size_t end = at + 1;
    while ((byte(end) & 0xC0) == 0x80) ++end;
    text.replace(at, end - at, kReplacement);
    at += kReplacement.size();
  }
  return text;
}

// One iconv call from *in (nullptr: the shift back to the initial state) into
// text from *used on; returns 0, or the errno of a failed call.
int ConvertInto(iconv_t cd, char** in, std::size_t* in_left, std::string* text, std::size_t* used) {
  char* out = text->data() + *used;
  std::size_t out_left = text->size() - *used;
  std::size_t done = ::iconv(cd, in, in_left, &out, &out_left);
  *used = text->size() - out_left;
  return done == static_cast<std::size_t>(-1) ? errno : 0;
}

}  // namespace

const char* const TextDecoder::kNames = "as iconv names it";

struct TextDecoder::State {
  explicit State(iconv_t d) : cd(d) {}
  ~State() { ::iconv_close(cd); }
  State(const State&) = delete;
  State& operator=(const State&) = delete;
  iconv_t cd;
};

TextDecoder::SetHandle TextDecoder::OpenSet(const std::string& encoding) {
  iconv_t cd = ::iconv_open("UTF-8", encoding.c_str());
  // iconv_open reports failure as the handle -1, and why in errno: only
  // EINVAL is a name it does not know.
  if (cd == reinterpret_cast<iconv_t>(-1)) {  // NOLINT(performance-no-int-to-ptr)
    const int error = errno;
    if (error == EINVAL) throw std::invalid_argument("unknown encoding " + encoding);
    if (error == ENOMEM) throw std::bad_alloc();
    throw std::runtime_error("the encoding " + encoding + " cannot be loaded");
  }
  return SetHandle(new State(cd));
}

void TextDecoder::CloseSet::operator()(State* state) const { delete state; }

std::string TextDecoder::DecodeSet(State& state, std::string_view bytes) {
  iconv_t cd = state.cd;
  std::string input(bytes);
  char* in = input.data();
  std::size_t in_left = input.size();
  // Room for most sets at once; a set that makes more of a byte (TSCII gives
  // up to six bytes of UTF-8 for one) gets more as iconv asks for it.
  std::string text(bytes.size() * 4 + 16, '\0');
  std::size_t used = 0;
  while (true) {
    const bool flushing = in_left == 0;
    const int error = flushing ? ConvertInto(cd, nullptr, nullptr, &text, &used)
                               : ConvertInto(cd, &in, &in_left, &text, &used);
    if (error == E2BIG) {
      text.resize(text.size() * 2);
      continue;
    }
    if (flushing) break;
    if (error != 0 && in_left > 0) {
      // EILSEQ, or EINVAL for a sequence cut short by the field's end: the
      // first byte of it is not a character.
      if (text.size() - used < kReplacement.size()) text.resize(text.size() * 2);
      text.replace(used, kReplacement.size(), kReplacement);
      used += kReplacement.size();
      ++in;
      --in_left;
      ::iconv(cd, nullptr, nullptr, nullptr, nullptr);  // back to the initial state
    }
  }
  text.resize(used);
  return WithoutPastUnicode(std::move(text));
}

}  // namespace zelvo
