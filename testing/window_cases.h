// What the window's tests share, whatever the toolkit: a working folder
// for a while, the new files that a direct run writes, and the failures
// that Browse must show and survive.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "testing/collection.h"

namespace zelvo::testing {

// The process works in another folder while it lives; the old one comes
// back afterwards.
class InFolder {
 public:
  explicit InFolder(const std::string& folder);
  ~InFolder();
  InFolder(const InFolder&) = delete;
  InFolder& operator=(const InFolder&) = delete;

 private:
  std::filesystem::path old_;
};

// What the new files of SmallCollection() are, written by a direct run.
NewFiles ConvertedSmallCollection();

// Whether any of music.dx, music.cd and music.sg is in folder; RemoveNewFiles
// takes away those that are.
bool AnyNewFile(const std::string& folder);
void RemoveNewFiles(const std::string& folder);

// A collection that fails to convert, and what the window shows for it.
struct WindowFailure {
  const char* name;
  std::function<void(const TempFolder&)> spoil;  // makes SmallCollection() in the folder fail
  const char* text;                              // the error box's text, UTF-8
  bool new_files_created;
  // What the window shows after the failure, and how many index records
  // the new index holds by then.
  const char* status = "Converting";
  int bar = 100;  // the bar keeps the last conversion's value until a report
  std::size_t index_records = 0;
};

// Every failure that both windows are tried with.
const std::vector<WindowFailure>& WindowFailures();

// What is wrong with the new files that failure left in folder: "" when
// they are as it leaves them (none where it creates none, else the index
// and album records of its finished passes and a song file), else the
// first difference.
std::string LeftBehindMismatch(const WindowFailure& failure, const std::string& folder);

}  // namespace zelvo::testing
