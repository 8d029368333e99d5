// The progress bar's line: in display columns, at any width, and as the
// terminal changes its width between drawings.
#include "cli/progress_bar.h"

#include <gtest/gtest.h>

#include <string>

#include "storage/display_text.h"

namespace zelvo {
namespace {

// A path of wide characters: 音楽 again and again, then the file's name.
std::string WidePath() {
  std::string path = "/";
  for (int i = 0; i < 30; ++i) path += "\xE9\x9F\xB3\xE6\xA5\xBD";
  return path + "/music.alb";
}

// Every line fits the terminal, in columns as it draws them, and keeps the
// path's end in view where there is room for it.
TEST(ProgressLine, FitsTheTerminalInDisplayColumns) {
  for (const std::size_t columns : {std::size_t{40}, std::size_t{60}, std::size_t{80}}) {
    for (const std::string& path : {WidePath(), std::string("/music/music.alb")}) {
      SCOPED_TRACE(std::to_string(columns) + " columns, " + path);
      for (const std::uint16_t percent : {0, 37, 100}) {
        const std::string line = ProgressLine(path, percent, columns);
        EXPECT_LE(DisplayColumns(line), columns - 1) << line;
        EXPECT_NE(line.find(std::to_string(percent) + "%"), std::string::npos) << line;
        EXPECT_NE(line.find("music.alb"), std::string::npos) << line;
      }
    }
  }
}

// A terminal made narrower between two drawings gets a line that fits it,
// and the blanking of the longer line before it never runs past its width.
TEST(ProgressBar, FollowsTheTerminalWhenItIsResized) {
  StringOutput err;
  std::size_t columns = 80;
  ProgressBar bar(
      err, [&] { return columns; }, false);
  bar.Start(WidePath());
  bar.Show(10);
  columns = 40;
  const std::size_t before = err.str().size();
  bar.Show(20);
  const std::string drawn = err.str().substr(before);
  std::size_t start = 0;
  while (start < drawn.size()) {
    const std::size_t end = drawn.find('\r', start + 1);
    std::string piece = drawn.substr(start, end == std::string::npos ? end : end - start);
    if (!piece.empty() && piece.front() == '\r') piece.erase(0, 1);
    EXPECT_LE(DisplayColumns(piece), 39u) << piece;
    if (end == std::string::npos) break;
    start = end;
  }
  EXPECT_NE(drawn.find("20%"), std::string::npos) << drawn;
}

}  // namespace
}  // namespace zelvo
