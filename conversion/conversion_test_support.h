// What the conversion's tests ask of a run.
#pragma once

#include <string>
#include <vector>

#include "conversion/conversion.h"

namespace zelvo::testing {

// The error message of a conversion of <folder>/<name> ("" on success), and
// its progress reports.
struct Outcome {
  std::string error;
  std::vector<int> reports;
};

inline Outcome Convert(FileSet& files, const std::string& folder,
                       const std::string& name = "music.alb") {
  Outcome outcome;
  try {
    ConversionRun(files, folder, name,
                  [&](std::uint16_t percent) { outcome.reports.push_back(percent); });
  } catch (const Exception& e) {
    outcome.error = e.what();
  }
  return outcome;
}

// Whether the run left none of the six files open.
inline bool AllClosed(const FileSet& files) {
  for (const RecordFile* f : {&files.OldIndex, &files.OldAlbum, &files.OldSong, &files.NewIndex,
                              &files.NewAlbum, &files.NewSong}) {
    if (f->state() == RecordFile::State::kOpen) return false;
  }
  return true;
}

}  // namespace zelvo::testing
