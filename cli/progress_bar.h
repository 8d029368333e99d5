// The progress bar that zelvo-convert draws on a terminal while it converts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "cli/output_lines.h"

namespace zelvo {

// "#####...... 12% PATH": the bar of 40 places, the percentage and the path
// (its control characters as \xHH), in at most columns - 1 display columns
// (0: no limit; a wide character takes two), so that a terminal never wraps
// it: a path too long for the room
// left keeps its end behind "...", and a terminal too narrow for the whole
// bar gets a shorter one; the percentage always shows.
std::string ProgressLine(std::string_view path, std::uint16_t percent, std::size_t columns);

// One line on a terminal, redrawn in place.
class ProgressBar {
 public:
  // Draws on err, a terminal whose columns (0: unknown) columns tells at
  // each drawing, so that the bar follows a resize; escapes tells whether
  // the terminal takes escape sequences, without which a line is cleared
  // with spaces.
  ProgressBar(Output& err, std::function<std::size_t()> columns, bool escapes);

  // Shows path at 0%.
  void Start(std::string_view path);
  // Shows percent, when it differs from what the bar shows.
  void Show(std::uint16_t percent);
  // Leaves the line empty, the cursor at its start.
  void Clear();

 private:
  void Draw(std::uint16_t percent);

  Output& err_;
  std::function<std::size_t()> columns_;
  bool escapes_;
  std::string path_;
  int shown_ = -1;         // the percentage on the line; -1 for none
  std::size_t drawn_ = 0;  // the columns the line takes
};

}  // namespace zelvo
