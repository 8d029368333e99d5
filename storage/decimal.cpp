#include "storage/decimal.h"

#include <cstddef>

#include "storage/errors.h"

namespace zelvo {
namespace {

constexpr std::size_t kMaxFileName = 255;

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool ParseInteger(std::string_view text, std::int32_t* value) {
  std::size_t end = text.find('\0');
  if (end != std::string_view::npos) text = text.substr(0, end);
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  if (i == text.size()) return false;

  if (text[i] == '$') {
    ++i;
    if (i == text.size()) return false;
    std::uint32_t hex = 0;
    for (; i < text.size(); ++i) {
      int digit = HexDigit(text[i]);
      if (digit < 0 || hex > 0x0FFFFFFFu) return false;
      hex = hex * 16 + static_cast<std::uint32_t>(digit);
    }
    *value = static_cast<std::int32_t>(hex);
    return true;
  }

  bool negative = false;
  if (text[i] == '+' || text[i] == '-') {
    negative = text[i] == '-';
    ++i;
  }
  if (i == text.size()) return false;
  std::int64_t magnitude = 0;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (c < '0' || c > '9') return false;
    magnitude = magnitude * 10 + (c - '0');
    if (magnitude > 2147483648LL) return false;
  }
  std::int64_t result = negative ? -magnitude : magnitude;
  if (result > 2147483647LL) return false;
  *value = static_cast<std::int32_t>(result);
  return true;
}

}  // namespace

std::string IntegerToText(std::int32_t value) { return std::to_string(value); }

std::int32_t TextToInteger(std::string_view text) {
  std::int32_t value = 0;
  if (!ParseInteger(text, &value)) {
    throw EConvertError("'" + std::string(text) + "' is not a valid integer value");
  }
  return value;
}

std::string BareFileName(std::string_view path) {
  std::size_t last = path.find_last_of(":\\");
  std::string_view name = last == std::string_view::npos ? path : path.substr(last + 1);
  return std::string(name.substr(0, kMaxFileName));
}

std::string PathFileName(std::string_view path) {
  std::size_t last = path.rfind('/');
  std::string_view name = last == std::string_view::npos ? path : path.substr(last + 1);
  return std::string(name.substr(0, kMaxFileName));
}

bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
    if (lower(static_cast<unsigned char>(a[i])) != lower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

std::string PathFolder(std::string_view path) {
  std::size_t last = path.rfind('/');
  if (last == std::string_view::npos) return "";
  if (last == 0) return "/";
  return std::string(path.substr(0, last));
}

}  // namespace zelvo
