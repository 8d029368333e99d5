// What every program's --help must be, as a person reads it at a terminal.
#pragma once

#include <string>
#include <string_view>

namespace zelvo::testing {

// "" when help is a page of program's laid out for a terminal of 80 columns:
// every line fits, the usage comes first, then the description, the options,
// the exit statuses and the examples; else what is wrong.
inline std::string HelpPageProblem(std::string_view help, const std::string& program) {
  if (help.rfind("Usage: " + program + " ", 0) != 0) return "the usage is not first";
  std::size_t at = 0, line = 1;
  while (at < help.size()) {
    std::size_t end = help.find('\n', at);
    if (end == std::string_view::npos) return "the last line has no end";
    std::size_t columns = 0;
    for (std::size_t i = at; i < end; ++i) {
      if ((static_cast<unsigned char>(help[i]) & 0xC0) != 0x80) ++columns;  // one per character
    }
    if (columns > 80) return "line " + std::to_string(line) + " has " + std::to_string(columns);
    at = end + 1;
    ++line;
  }
  std::size_t last = 0;
  for (const char* section : {"\n\n", "\nOptions:\n", "\nExit status:\n", "\nExamples:\n"}) {
    const std::size_t found = help.find(section, last);
    if (found == std::string_view::npos)
      return std::string("no ") + section + " after the one before";
    last = found + 1;
  }
  for (const char* status : {"\n  0  ", "\n  1  ", "\n  2  "}) {
    if (help.find(status) == std::string_view::npos) return "an exit status is not explained";
  }
  return "";
}

}  // namespace zelvo::testing
