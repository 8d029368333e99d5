#include "cli/convert_paths.h"

#include <exception>

#include "conversion/conversion.h"
#include "storage/decimal.h"

namespace zelvo {
namespace {

constexpr int kBarWidth = 40;

void DrawBar(std::ostream& err, const std::string& path, std::uint16_t percent) {
  int filled = percent * kBarWidth / 100;
  err << '\r' << std::string(static_cast<std::size_t>(filled), '#')
      << std::string(static_cast<std::size_t>(kBarWidth - filled), '.') << ' ' << percent << "% "
      << path << std::flush;
}

void ClearBar(std::ostream& err) { err << "\r\033[K" << std::flush; }

std::string Describe(const ConversionSummary& summary) {
  return std::to_string(summary.albums) + (summary.albums == 1 ? " album, " : " albums, ") +
         std::to_string(summary.songs) + (summary.songs == 1 ? " song" : " songs");
}

}  // namespace

bool ConvertPaths(const std::vector<std::string>& paths, bool show_progress, std::ostream& out,
                  std::ostream& err) {
  FileSet files;  // reused by every run, as the window does
  bool all_converted = true;
  for (const std::string& path : paths) {
    ProgressReceiver progress;
    if (show_progress) {
      progress = [&](std::uint16_t percent) { DrawBar(err, path, percent); };
      DrawBar(err, path, 0);
    }
    std::string message;
    ConversionSummary summary;
    try {
      ConversionRun(files, PathFolder(path), PathFileName(path), progress, &summary);
    } catch (const Exception& e) {
      message = e.Message();  // whole: a quoted field may hold NUL bytes
      if (message.empty()) message = "Unknown error";
    } catch (const std::exception& e) {
      message = e.what();
      if (message.empty()) message = "Unknown error";
    } catch (...) {
      message = "Unknown error";
    }
    if (show_progress) ClearBar(err);
    if (message.empty()) {
      out << path << ": klaar (" << Describe(summary) << ")\n" << std::flush;
    } else {
      err << "zelvo-convert: " << path << ": " << message << ".\n" << std::flush;
      all_converted = false;
    }
  }
  return all_converted;
}

}  // namespace zelvo
