#include "cli/summaries.h"

#include "conversion/wording.h"
#include "storage/display_text.h"

namespace zelvo {

namespace {

// "4 index records, 4 albums and 9 songs".
std::string Written(std::int64_t index_records, std::int64_t albums, std::int64_t songs) {
  return CountOf(index_records, "index record", "index records") + ", " +
         CountOf(albums, "album", "albums") + " and " + CountOf(songs, "song", "songs");
}

// "; of 8 index records, 4 left out".
std::string LeftOutOf(std::int64_t index_records, std::int64_t left_out) {
  return "; of " + CountOf(index_records, "index record", "index records") + ", " +
         std::to_string(left_out) + " left out";
}

}  // namespace

// Each count is of what it names: the records written, or that would be;
// the old index's own count only where records are left out or not written.
std::string CheckSummary(std::string_view path, const CheckReport& report, bool salvage) {
  std::string line = std::string(path) + ": ";
  const char* run = salvage ? "salvage" : "conversion";
  const std::int64_t n = report.problem_count;
  const std::string problems = CountOf(n, "problem", "problems");
  const std::string left_out = salvage ? LeftOutOf(report.index_records, report.left_out) : "";
  if (n == 0) {
    // Every index record the run does not leave out is written.
    const std::int64_t written = report.index_records - report.left_out;
    return line + Written(written, report.albums, report.songs) + " to write" +
           (salvage ? left_out : ", no problems") + ".";
  }
  if (report.at_start) {
    return line + "the " + run + " fails before it writes a record, " + problems + ".";
  }
  // Up to the first problem, one index record went with each album.
  return line + Written(report.albums, report.albums, report.songs) + " written before the " + run +
         " fails" +
         (salvage
              ? left_out
              : " (of " + CountOf(report.index_records, "index record", "index records") + ")") +
         ", " + problems + ".";
}

std::string VerifySummary(std::string_view path, const VerifyReport& report, bool salvage) {
  std::string line = EscapeControls(path);
  std::string left_out = salvage ? LeftOutOf(report.old_index_records, report.left_out) : "";
  if (report.differences == 0) {
    return line + ": exact: " + Written(report.index_records, report.albums, report.songs) +
           left_out + ".";
  }
  return line + ": " + CountOf(report.differences, "difference", "differences") + " from the " +
         (salvage ? "salvage" : "conversion") + " of the old files" + left_out + ".";
}

}  // namespace zelvo
