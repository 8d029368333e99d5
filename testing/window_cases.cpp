/*
 * Supplies window tests with a converted collection to compare against, a table of spoilt
 * collections with the message each brings, and a check of what a failed conversion leaves. Each
 * case's function spoils a folder; after the conversion has been tried there, LeftBehindMismatch
 * holds the folder against the same case and returns "" when they agree. Some cases only remove or
 * empty one file, so the folder must already hold a collection.
 */
#include "testing/window_cases.h"

#include "conversion/conversion.h"

namespace zelvo::testing {

// The old folder is noted before the change. The working folder is the whole process's, so
// relative paths everywhere follow it until the destructor runs.
InFolder::InFolder(const std::string& folder) : old_(std::filesystem::current_path()) {
  std::filesystem::current_path(FsPath(folder));
}

InFolder::~InFolder() { std::filesystem::current_path(old_); }

NewFiles ConvertedSmallCollection() {
  TempFolder folder;
  SmallCollection().Write(folder.path());
  FileSet files;
  ConversionRun(files, folder.path(), "music.alb", nullptr);
  // The contents are read into the result before the temporary folder is destroyed.
  return ReadNewFiles(folder.path());
}

bool AnyNewFile(const std::string& folder) {
  return FileExists(folder + "/music.dx") || FileExists(folder + "/music.cd") ||
         FileExists(folder + "/music.sg");
}

void RemoveNewFiles(const std::string& folder) {
  for (const char* ext : {".dx", ".cd", ".sg"}) {
    // remove does not fail on a missing file, so a partly written set is cleared as well.
    std::filesystem::remove(folder + "/music" + ext);
  }
}

const std::vector<WindowFailure>& WindowFailures() {
  static const std::vector<WindowFailure> failures = {
      {"no index file", [](const TempFolder& f) { std::filesystem::remove(f.File("music.ndx")); },
       "File not found.", false},
      {"no song file", [](const TempFolder& f) { std::filesystem::remove(f.File("music.sng")); },
       "File not found.", false},
      {"album number of non-ASCII letters",
       [](const TempFolder& f) {
         OldCollection spoilt = SmallCollection();
         SetText(spoilt.index[0].AlbumNo, "\xE9\x80<");
         spoilt.Write(f.path());
       },
       "'\u00E9\u20AC<' is not a valid integer value.", true},
      // The NUL is shown, not dropped and not a blank, which would read as
      // a number with a leading blank.
      {"album number with a NUL byte",
       [](const TempFolder& f) {
         OldCollection spoilt = SmallCollection();
         // The length of 3 keeps the text from ending at its NUL. The literal is split because
         // "\07" would be read as one octal escape.
         SetText(spoilt.index[0].AlbumNo, std::string("\0"
                                                      "7x",
                                                      3));
         spoilt.Write(f.path());
       },
       "'\\x007x' is not a valid integer value.", true},
      {"failure in the third pass of five",
       [](const TempFolder& f) {
         OldCollection five = SmallCollection();
         // The bad number sits in the third record, so two of five passes are done: 2 / 5 gives
         // the 40%, and two records are already written.
         five.AddIndex("0", "0", "1");
         SetText(five.index[2].AlbumNo, "x");
         five.Write(f.path());
       },
       "'x' is not a valid integer value.", true, "Converting - 40%", 40, 2},
      {"empty index file", [](const TempFolder& f) { WriteFileBytes(f.File("music.ndx"), ""); },
       "Read beyond end of file.", true},
  };
  return failures;
}

std::string LeftBehindMismatch(const WindowFailure& failure, const std::string& folder) {
  if (!failure.new_files_created) return AnyNewFile(folder) ? "new files were created" : "";
  const NewFiles left = ReadNewFiles(folder);
  // Sizes must match exactly: for index_records of 2, two whole records and no part of a third.
  if (left.index.size() != failure.index_records * sizeof(IndexRecord)) {
    return "the new index holds " + std::to_string(left.index.size()) + " bytes";
  }
  if (left.albums.size() != failure.index_records * sizeof(AlbumRecord12)) {
    return "the new album file holds " + std::to_string(left.albums.size()) + " bytes";
  }
  // The song file need only exist; its size is not compared. name + 1 drops the slash from the
  // message.
  for (const char* name : {"/music.dx", "/music.sg"}) {
    if (!FileExists(folder + name)) return std::string(name + 1) + " is missing";
  }
  return "";
}

}  // namespace zelvo::testing
