#include "cli/convert_paths.h"

#include <exception>
#include <filesystem>

#include "conversion/conversion.h"
#include "conversion/file_set.h"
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

// The whole records of a file that a finished conversion wrote.
std::uintmax_t RecordsIn(const std::string& name, std::uint32_t record_size) {
  std::error_code error;
  std::uintmax_t size = std::filesystem::file_size(name, error);
  return error ? 0 : size / record_size;
}

std::string Summary(const std::string& path) {
  CollectionNames names = BuildCollectionNames(PathFolder(path), PathFileName(path));
  std::uintmax_t albums = RecordsIn(names.NewAlbum, kAlbumRecord12Size);
  std::uintmax_t songs = RecordsIn(names.NewSong, kSongRecord12Size);
  return std::to_string(albums) + (albums == 1 ? " album, " : " albums, ") + std::to_string(songs) +
         (songs == 1 ? " song" : " songs");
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
    try {
      ConversionRun(files, PathFolder(path), PathFileName(path), progress);
    } catch (const std::exception& e) {
      message = e.what();
      if (message.empty()) message = "Unknown error";
    } catch (...) {
      message = "Unknown error";
    }
    if (show_progress) ClearBar(err);
    if (message.empty()) {
      out << path << ": klaar (" << Summary(path) << ")\n" << std::flush;
    } else {
      err << "zelvo-convert: " << path << ": " << message << ".\n" << std::flush;
      all_converted = false;
    }
  }
  return all_converted;
}

}  // namespace zelvo
