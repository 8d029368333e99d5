#include "cli/progress_bar.h"

#include <algorithm>
#include <utility>

#include "storage/display_text.h"

namespace zelvo {
namespace {

constexpr std::size_t kBarWidth = 40;
constexpr std::string_view kCut = "...";
// The columns of a long path's end that a narrow terminal still shows.
constexpr std::size_t kPathEndColumns = 16;

}  // namespace

std::string ProgressLine(std::string_view path, std::uint16_t percent, std::size_t columns) {
  // Built in place: GCC 12 at -O3 takes " " + std::to_string(...) for an
  // overlapping copy.
  std::string figure = " ";
  figure += std::to_string(percent);
  figure += '%';
  const std::string shown = EscapeControls(path);
  std::size_t bar = kBarWidth;
  std::size_t room = static_cast<std::size_t>(-1);  // for the path and its space
  if (columns != 0) {
    const std::size_t limit = columns - 1;  // the last column would wrap on some terminals
    // The path keeps room for its end (which file it is) before the bar
    // takes the rest, and the bar gives way to the percentage.
    const std::size_t path_room =
        std::min(DisplayColumns(shown) + 1, 1 + kCut.size() + kPathEndColumns);
    const std::size_t fixed = figure.size() + path_room;
    bar = std::min(bar, limit > fixed           ? limit - fixed
                        : limit > figure.size() ? limit - figure.size()
                                                : 0);
    room = limit - std::min(limit, bar + figure.size());
  }
  const std::size_t filled = percent * bar / 100;
  std::string line(filled, '#');
  line.append(bar - filled, '.');
  line += figure;
  const std::size_t width = DisplayColumns(shown);
  if (room > width) {
    line += " " + shown;
  } else if (room > kCut.size() + 1) {
    line += " ";
    line += kCut;
    line += DisplayTail(shown, room - 1 - kCut.size());
  }
  return line;
}

ProgressBar::ProgressBar(Output& err, std::function<std::size_t()> columns, bool escapes)
    : err_(err), columns_(std::move(columns)), escapes_(escapes) {}

void ProgressBar::Start(std::string_view path) {
  path_ = path;
  shown_ = -1;
  Draw(0);
}

void ProgressBar::Show(std::uint16_t percent) {
  if (static_cast<int>(percent) != shown_) Draw(percent);
}

void ProgressBar::Draw(std::uint16_t percent) {
  // The terminal's width as it is now: a terminal made narrower meanwhile
  // gets a line that fits it.
  const std::size_t columns = columns_ ? columns_() : 0;
  const std::string line = ProgressLine(path_, percent, columns);
  err_ << '\r' << line;
  // What a longer line left beyond this one is blanked, without escapes.
  const std::size_t width = DisplayColumns(line);
  if (columns != 0) drawn_ = std::min(drawn_, columns - 1);
  if (width < drawn_) err_ << std::string(drawn_ - width, ' ') << '\r' << line;
  err_.Flush();
  drawn_ = std::max(drawn_, width);
  shown_ = percent;
}

void ProgressBar::Clear() {
  if (escapes_) {
    err_ << "\r\033[K";
  } else {
    err_ << '\r' << std::string(drawn_, ' ') << '\r';
  }
  err_.Flush();
  drawn_ = 0;
  shown_ = -1;
}

}  // namespace zelvo
