// Files in the way of a conversion, as a hostile or unlucky user leaves
// them: special files and links in place of the collection's files, a
// folder that forbids creating files, a umask that makes new files
// read-only, too few descriptors.
//
// Each obstacle is set up in a folder that holds a small collection and a
// stale new index (kStaleIndex), beside a folder "elsewhere" that holds
// kImportant in important.txt; the conversion must never change anything
// there.
#pragma once

#include <sys/types.h>
#include <set>
#include <string>
#include <vector>

namespace zelvo::testing {

inline constexpr char kStaleIndex[] = "what an earlier conversion left in the new index";
inline constexpr char kImportant[] = "a file of the user's, elsewhere";

struct Obstacle {
  std::string name;
  // Changes the prepared folder; elsewhere is the other folder.  Returns ""
  // or the reason why this machine cannot set it up.
  std::string (*make)(const std::string& folder, const std::string& elsewhere);
  // The conversion's message: "" when it converts.
  std::string message;
  mode_t umask = 022;
  int descriptors = 0;  // a limit on open files beyond stdin, stdout and stderr; 0 for none
};

// Every obstacle, with the outcome for the user running the test (root
// creates files in a folder that forbids it).
std::vector<Obstacle> Obstacles();

// A folder with the small collection and a stale new index, and the folder
// beside it, both removed at the end.
struct ObstacleCourse {
  ObstacleCourse();
  ~ObstacleCourse();
  ObstacleCourse(const ObstacleCourse&) = delete;
  ObstacleCourse& operator=(const ObstacleCourse&) = delete;

  std::string root, folder, elsewhere;
};

// What elsewhere holds, name by name ("important.txt=..."), links shown as
// their targets; what must not change.
std::string DescribeElsewhere(const std::string& elsewhere);

// The names in folder, whatever they are (no file is opened).
std::set<std::string> NamesIn(const std::string& folder);

}  // namespace zelvo::testing
