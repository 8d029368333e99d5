// The text decoder on Windows' code pages: MultiByteToWideChar, then
// WideCharToMultiByte to UTF-8.
//
// A code page is named as Windows and the web name them ("windows-1252",
// "cp437", "ibm850", "iso-8859-15", "utf-8", "koi8-r", "shift_jis"), in any
// case and with or without "-" and "_", or by its number ("1252").
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <charconv>
#include <optional>
#include <stdexcept>
#include <string>

#include "cli/text_decoder.h"

namespace zelvo {
namespace {

constexpr wchar_t kReplacement = 0xFFFD;

struct Alias {
  std::string_view name;  // as NormalizedEncodingName makes it
  UINT code_page;
};

constexpr Alias kAliases[] = {
    {"utf8", CP_UTF8}, {"ascii", 20127},    {"usascii", 20127}, {"latin1", 28591},
    {"latin2", 28592}, {"latin3", 28593},   {"latin4", 28594},  {"latin5", 28599},
    {"latin9", 28605}, {"koi8r", 20866},    {"koi8u", 21866},   {"macintosh", 10000},
    {"mac", 10000},    {"macroman", 10000}, {"shiftjis", 932},  {"sjis", 932},
    {"gbk", 936},      {"gb2312", 936},     {"gb18030", 54936}, {"big5", 950},
    {"euckr", 51949},  {"eucjp", 20932},    {"tis620", 874},
};

std::optional<UINT> Number(std::string_view digits) {
  UINT value = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) {
    return std::nullopt;
  }
  return value;
}

// The code page a name stands for; nullopt for a name that is none.
std::optional<UINT> CodePageOf(std::string_view name) {
  const std::string normal = NormalizedEncodingName(name);
  if (auto number = Number(normal)) return number;
  for (const Alias& alias : kAliases) {
    if (normal == alias.name) return alias.code_page;
  }
  for (std::string_view prefix : {"windows", "cp", "ibm", "ms"}) {
    if (normal.starts_with(prefix)) return Number(std::string_view(normal).substr(prefix.size()));
  }
  if (normal.starts_with("iso8859")) {
    // The parts of ISO 8859 that Windows has, as code pages 28591 to 28605.
    auto part = Number(std::string_view(normal).substr(7));
    if (part && ((*part >= 1 && *part <= 9) || *part == 13 || *part == 15)) return 28590 + *part;
  }
  return std::nullopt;
}

// The wide characters of bytes, or nothing when one of them is undefined
// (or flags cannot be used with the code page).
std::optional<std::wstring> ToWide(UINT code_page, DWORD flags, std::string_view bytes) {
  if (bytes.empty()) return std::wstring();
  const int size = static_cast<int>(bytes.size());
  // One byte makes at most two UTF-16 units (a character past U+FFFF).
  std::wstring wide(bytes.size() * 2, L'\0');
  int units = ::MultiByteToWideChar(code_page, flags, bytes.data(), size, wide.data(),
                                    static_cast<int>(wide.size()));
  if (units <= 0) return std::nullopt;
  wide.resize(static_cast<std::size_t>(units));
  return wide;
}

}  // namespace

const char* const TextDecoder::kNames =
    "a Windows code page by name or number (cp437, 1252, utf-8)";

struct TextDecoder::State {
  UINT code_page;
  DWORD flags;          // MB_ERR_INVALID_CHARS where the code page takes it
  UINT max_char_bytes;  // 1 for a single-byte set
  // A set of Windows' own, which gives byte 0x80 a character of its own
  // (the euro in windows-1252) and leaves some bytes from 0x80 to 0x9F
  // undefined: Windows fills those with the control of the same number.
  bool controls_undefined;
  // A set of seven bits (US-ASCII), which Windows decodes a byte from 0x80
  // on into by dropping its high bit ("\xE9" as "i"): each is no character.
  bool seven_bits;
};

TextDecoder::SetHandle TextDecoder::OpenSet(const std::string& encoding) {
  std::optional<UINT> code_page = CodePageOf(encoding);
  DWORD flags = MB_ERR_INVALID_CHARS;
  // Some code pages (UTF-7, the ISO 2022 sets) take no flags; UTF-16 and
  // UTF-32 are no 8-bit sets and are not decoded at all.
  if (code_page && !ToWide(*code_page, flags, "A") && ::GetLastError() == ERROR_INVALID_FLAGS) {
    flags = 0;
  }
  CPINFO info{};
  if (!code_page || !::IsValidCodePage(*code_page) || !ToWide(*code_page, flags, "A") ||
      !::GetCPInfo(*code_page, &info)) {
    throw std::invalid_argument("unknown encoding " + encoding);
  }
  bool controls_undefined = false;
  bool seven_bits = false;
  if (info.MaxCharSize == 1) {
    std::optional<std::wstring> euro = ToWide(*code_page, flags, "\x80");
    controls_undefined = euro && *euro != L"\x80";
    std::optional<std::wstring> high = ToWide(*code_page, flags, "\xE9");
    seven_bits = high && high->size() == 1 && (*high)[0] < 0x80;
  }
  return SetHandle(new State{*code_page, flags, info.MaxCharSize, controls_undefined, seven_bits});
}

void TextDecoder::CloseSet::operator()(State* state) const { delete state; }

std::string TextDecoder::DecodeSet(State& state, std::string_view bytes) {
  std::optional<std::wstring> wide;
  if (state.seven_bits) {
    wide.emplace();
    for (const char byte : bytes) {
      const auto b = static_cast<unsigned char>(byte);
      wide->push_back(b < 0x80 ? static_cast<wchar_t>(b) : kReplacement);
    }
  } else {
    wide = ToWide(state.code_page, state.flags, bytes);
  }
  if (!wide) {
    // Character by character: the shortest run of bytes that is one, or
    // U+FFFD for the first byte of none, and on after it.
    wide.emplace();
    for (std::size_t at = 0; at < bytes.size();) {
      std::optional<std::wstring> character;
      std::size_t length = 1;
      for (; length <= state.max_char_bytes && at + length <= bytes.size(); ++length) {
        if ((character = ToWide(state.code_page, state.flags, bytes.substr(at, length)))) break;
      }
      *wide += character ? *character : std::wstring(1, kReplacement);
      at += character ? length : 1;
    }
  }
  if (state.controls_undefined) {
    for (wchar_t& c : *wide) {
      if (c >= 0x80 && c <= 0x9F) c = kReplacement;
    }
  }
  if (wide->empty()) return "";
  const int units = static_cast<int>(wide->size());
  std::string text(wide->size() * 3, '\0');  // at most three bytes of UTF-8 per unit
  int size = ::WideCharToMultiByte(CP_UTF8, 0, wide->data(), units, text.data(),
                                   static_cast<int>(text.size()), nullptr, nullptr);
  text.resize(size > 0 ? static_cast<std::size_t>(size) : 0);
  return text;
}

}  // namespace zelvo
