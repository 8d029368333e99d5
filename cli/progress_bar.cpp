#include "cli/progress_bar.h"

#include <algorithm>

#include "storage/display_text.h"

namespace zelvo {
namespace {

constexpr std::size_t kBarWidth = 40;
constexpr std::string_view kCut = "...";

// Columns that a UTF-8 text takes: one per code point.
std::size_t Columns(std::string_view text) {
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

// The last n code points of text.
std::string_view Tail(std::string_view text, std::size_t n) {
  std::size_t at = text.size();
  while (at > 0 && n > 0) {
    --at;
    if ((static_cast<unsigned char>(text[at]) & 0xC0) != 0x80) --n;
  }
  return text.substr(at);
}

}  // namespace

std::string ProgressLine(std::string_view path, std::uint16_t percent, std::size_t columns) {
  const std::string figure = " " + std::to_string(percent) + "%";
  const std::string shown = EscapeControls(path);
  std::size_t bar = kBarWidth;
  std::size_t room = static_cast<std::size_t>(-1);  // for the path and its space
  if (columns != 0) {
    const std::size_t limit = columns - 1;  // the last column would wrap on some terminals
    bar = std::min(bar, limit > figure.size() ? limit - figure.size() : 0);
    room = limit - std::min(limit, bar + figure.size());
  }
  const std::size_t filled = percent * bar / 100;
  std::string line(filled, '#');
  line.append(bar - filled, '.');
  line += figure;
  const std::size_t width = Columns(shown);
  if (room > width) {
    line += " " + shown;
  } else if (room > kCut.size() + 1) {
    line += " ";
    line += kCut;
    line += Tail(shown, room - 1 - kCut.size());
  }
  return line;
}

ProgressBar::ProgressBar(std::ostream& err, std::size_t columns, bool escapes)
    : err_(err), columns_(columns), escapes_(escapes) {}

void ProgressBar::Start(std::string_view path) {
  path_ = path;
  shown_ = -1;
  Draw(0);
}

void ProgressBar::Show(std::uint16_t percent) {
  if (static_cast<int>(percent) != shown_) Draw(percent);
}

void ProgressBar::Draw(std::uint16_t percent) {
  const std::string line = ProgressLine(path_, percent, columns_);
  err_ << '\r' << line;
  // What a longer line left beyond this one is blanked, without escapes.
  const std::size_t width = Columns(line);
  if (width < drawn_) err_ << std::string(drawn_ - width, ' ') << '\r' << line;
  err_ << std::flush;
  drawn_ = std::max(drawn_, width);
  shown_ = percent;
}

void ProgressBar::Clear() {
  if (escapes_) {
    err_ << "\r\033[K";
  } else {
    err_ << '\r' << std::string(drawn_, ' ') << '\r';
  }
  err_ << std::flush;
  drawn_ = 0;
  shown_ = -1;
}

}  // namespace zelvo
