/*
 * Writes text to an Output as escaped lines and, at a command's end, lets a failed delivery
 * override its exit status.
 */
#include "cli/output_lines.h"

#include <cstdio>

#include "cli/console.h"
#include "storage/display_text.h"

namespace zelvo {

void WriteLine(Output& out, std::string_view text) { out << EscapeControls(text) << '\n'; }

void WriteLines(Output& out, std::string_view text) {
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    WriteLine(out, text.substr(0, end));
    // No newline is left, so the rest was the last line: "a\nb" gives two lines, "a\n" one, ""
    // none.
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
}

int CheckOutput(const char* program, int status) {
  Output& out = StandardOutput();
  out.Flush();
  // What went through the C library's own stdout counts as well.
  if (!out || std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
    Output& err = StandardError();
    err << program << ": standard output: cannot be written\n";
    err.Flush();
    return 1;
  }
  return status;
}

}  // namespace zelvo
