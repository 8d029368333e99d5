#include "cli/summaries.h"

#include "conversion/wording.h"
#include "storage/display_text.h"

namespace zelvo {

std::string CheckSummary(std::string_view path, const CheckReport& report, bool salvage) {
  std::string line(path);
  line += ": " + CountOf(report.index_records, "index record", "index records") + ", ";
  line += CountOf(report.albums, "album", "albums") + " and ";
  line += CountOf(report.songs, "song", "songs") + " ";
  std::int64_t n = report.problem_count;
  if (!salvage) {
    if (n == 0) return line + "to write, no problems.";
    return line + "written before the conversion fails, " + CountOf(n, "problem", "problems") + ".";
  }
  std::string left_out = LeftOutCount(report.left_out);
  if (n == 0) return line + "to write, " + left_out + ".";
  return line + "written before the salvage fails, " + left_out + ", " +
         CountOf(n, "problem", "problems") + ".";
}

std::string VerifySummary(std::string_view path, const VerifyReport& report, bool salvage) {
  std::string line = EscapeControls(path);
  std::string left_out = salvage ? ", " + LeftOutCount(report.left_out) : "";
  if (report.differences == 0) {
    return line + ": exact: " + CountOf(report.index_records, "index record", "index records") +
           ", " + CountOf(report.albums, "album", "albums") + " and " +
           CountOf(report.songs, "song", "songs") + left_out + ".";
  }
  return line + ": " + CountOf(report.differences, "difference", "differences") + " from the " +
         (salvage ? "salvage" : "conversion") + " of the old files" + left_out + ".";
}

}  // namespace zelvo
