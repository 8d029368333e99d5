/*
 * Converts the given paths in order with one shared FileSet and reports each result on out or err.
 * An exception from a run becomes text inside the loop, so a failed path does not stop the ones
 * after it. While a run goes on, its progress callback redraws the bar on err.
 */
#include "cli/convert_paths.h"

#include <exception>
#include <optional>

#include "cli/run_failure.h"
#include "cli/wording.h"
#include "conversion/conversion.h"
#include "conversion/file_set.h"
#include "storage/display_text.h"
#include "storage/errors.h"
#include "storage/path.h"

namespace zelvo {
namespace {

constexpr int kBarWidth = 40;

void DrawBar(std::ostream& err, const std::string& path, std::uint16_t percent) {
  // Rounds down, so 99 percent fills 39 of 40 places. percent must stay within 100: at 103 filled
  // is 41 and the count of dots goes negative.
  int filled = percent * kBarWidth / 100;
  err << '\r' << std::string(static_cast<std::size_t>(filled), '#')
      << std::string(static_cast<std::size_t>(kBarWidth - filled), '.') << ' ' << percent << "% "
      << EscapeControls(path) << std::flush;
}

void ClearBar(std::ostream& err) { err << "\r\033[K" << std::flush; }

std::string Describe(const ConversionSummary& summary) {
  return CountOf(summary.albums, "album", "albums") + ", " +
         CountOf(summary.songs, "song", "songs");
}

}  // namespace

bool ConvertPaths(const std::vector<std::string>& paths, bool show_progress, std::ostream& out,
                  std::ostream& err) {
  FileSet files;  // reused by every run, as the window does
  bool all_converted = true;
  for (const std::string& path : paths) {
    ProgressReceiver progress;
    if (show_progress) {
      // Holds path and err by reference, which is enough because progress ends with this turn of
      // the loop.
      progress = [&](std::uint16_t percent) { DrawBar(err, path, percent); };
      DrawBar(err, path, 0);
    }
    std::string message;
    std::optional<FailedFile> failed;
    ConversionSummary summary;
    try {
      ConversionRun(files, PathFolder(path), PathFileName(path), progress, &summary);
    } catch (const Exception& e) {
      message = CurrentExceptionMessage();
      // Only an Exception can name a file; after any other, failed stays empty and the second line
      // is left out.
      failed = FailedFileOfError(e, BuildCollectionNames(PathFolder(path), PathFileName(path)).OldIndex);
    } catch (...) {
      message = CurrentExceptionMessage();
    }
    if (show_progress) ClearBar(err);
    const std::string shown = EscapeControls(path);
    // An empty message stands for success, so both handlers must leave some text in it.
    if (message.empty()) {
      out << shown << ": klaar (" << Describe(summary) << ")\n" << std::flush;
      if (!out) return false;  // the caller reports the output's failure
    } else {
      // The first line stays as scripts know it; the second says which file.
      err << "zelvo-convert: " << shown << ": " << DisplayText(message) << ".\n";
      if (failed) err << "  " << EscapeControls(DescribeFailedFile(*failed)) << "\n";
      err << std::flush;
      all_converted = false;
    }
  }
  return all_converted;
}

}  // namespace zelvo
