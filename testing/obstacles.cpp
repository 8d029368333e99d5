/*
 * Builds a scratch collection and puts things in the way of its conversion. An ObstacleCourse
 * makes the folders under one temporary root; an Obstacle's make then takes the course's folder
 * and elsewhere, changes the files there and returns "" or the reason it could not. Its message is
 * the outcome to expect from a conversion run afterwards. DescribeElsewhere and NamesIn turn a
 * folder's state into values that can be compared before and after that run.
 */
#include "testing/obstacles.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>

#include "testing/collection.h"
#include "testing/errno_text.h"

namespace zelvo::testing {
namespace {

namespace fs = std::filesystem;

// Clears the name so that mkfifo, symlink, link or bind can create it, as each fails on a name
// that exists. A link is removed itself, not its target, and a name that is absent is no error.
std::string Replace(const std::string& path) {
  std::error_code ignored;
  fs::remove(path, ignored);
  return "";
}

std::string Fifo(const std::string& path) {
  Replace(path);
  return ::mkfifo(path.c_str(), 0644) == 0 ? "" : Errno("mkfifo");
}

// The target is stored as text and not looked up, so it may be missing; a relative one is resolved
// from the link's own folder, which is how "music.sg" can point at itself.
std::string Link(const std::string& target, const std::string& path) {
  Replace(path);
  return ::symlink(target.c_str(), path.c_str()) == 0 ? "" : Errno("symlink");
}

// Unlike a symbolic link, this needs a target that exists on the same file system; folder and
// elsewhere share one root for that.
std::string HardLink(const std::string& target, const std::string& path) {
  Replace(path);
  return ::link(target.c_str(), path.c_str()) == 0 ? "" : Errno("link");
}

std::string Socket(const std::string& path) {
  Replace(path);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The copy below takes the ending null too: where sun_path has 108 bytes, as on Linux, a path of
  // 107 characters fits and one of 108 is refused.
  if (path.size() >= sizeof address.sun_path) return "the folder's path is too long for a socket";
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  if (fd < 0) return Errno("socket");
  int result = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  ::close(fd);  // the socket file stays
  return result == 0 ? "" : Errno("bind");
}

}  // namespace

ObstacleCourse::ObstacleCourse() {
  std::string pattern = (fs::temp_directory_path() / "zelvo-obstacle-XXXXXX").string();
  // mkdtemp replaces the X's inside pattern itself, so root can be taken from it only afterwards.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error(Errno("mkdtemp"));
  root = pattern;
  folder = root + "/collection";
  elsewhere = root + "/elsewhere";
  fs::create_directory(folder);
  fs::create_directory(elsewhere);
  SmallCollection().Write(folder);
  WriteFileBytes(folder + "/music.dx", kStaleIndex);
  WriteFileBytes(elsewhere + "/important.txt", kImportant);
}

// An obstacle may have left folder at mode 0555, in which an ordinary user can delete nothing, so
// write permission comes back before the removal.
ObstacleCourse::~ObstacleCourse() {
  std::error_code ignored;
  ::chmod(folder.c_str(), 0755);
  fs::remove_all(root, ignored);
}

// The map sorts the names, since a folder is listed in no fixed order; two calls on an unchanged
// folder thus give equal texts. A folder that cannot be opened gives "".
std::string DescribeElsewhere(const std::string& elsewhere) {
  std::map<std::string, std::string> entries;
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(elsewhere, error)) {
    std::string name = entry.path().filename().string();
    // Asked first because reading a link would follow it, perhaps to a target that does not exist.
    if (entry.is_symlink(error)) {
      entries[name] = "-> " + fs::read_symlink(entry.path(), error).string();
    } else {
      entries[name] = ReadFileBytes(entry.path().string());
    }
  }
  std::string text;
  for (const auto& [name, value] : entries) text += name + "=" + value + ";";
  return text;
}

std::set<std::string> NamesIn(const std::string& folder) {
  std::set<std::string> names;
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// The lambdas capture nothing, as make is a plain function pointer; paths reach them only as f
// (folder) and e (elsewhere).
std::vector<Obstacle> Obstacles() {
  const std::string denied = "File access denied";
  std::vector<Obstacle> list = {
      {"old index is a FIFO",
       [](const std::string& f, const std::string&) { return Fifo(f + "/music.ndx"); }, denied},
      {"old album is a link to /dev/zero",
       [](const std::string& f, const std::string&) { return Link("/dev/zero", f + "/music.alb"); },
       denied},
      {"old song file is a socket",
       [](const std::string& f, const std::string&) { return Socket(f + "/music.sng"); }, denied},
      {"old index is a folder",
       [](const std::string& f, const std::string&) {
         Replace(f + "/music.ndx");
         return fs::create_directory(f + "/music.ndx") ? "" : std::string("mkdir failed");
       },
       denied},
      {"new index is a link to a file elsewhere",
       [](const std::string& f, const std::string& e) {
         return Link(e + "/important.txt", f + "/music.dx");
       },
       denied},
      {"new album is a dangling link",
       [](const std::string& f, const std::string& e) {
         // Creating music.cd through this link would make created.txt, a new name in
         // DescribeElsewhere's text.
         return Link(e + "/created.txt", f + "/music.cd");
       },
       denied},
      {"new song file is a link loop",
       [](const std::string& f, const std::string&) { return Link("music.sg", f + "/music.sg"); },
       denied},
      {"new index is a link to the old index",
       [](const std::string& f, const std::string&) { return Link("music.ndx", f + "/music.dx"); },
       denied},
      {"new album is a hard link of a file elsewhere",
       [](const std::string& f, const std::string& e) {
         return HardLink(e + "/important.txt", f + "/music.cd");
       },
       denied},
      {"two new files are hard links of one another",
       [](const std::string& f, const std::string&) {
         // The course makes no music.cd, and link needs an existing file.
         WriteFileBytes(f + "/music.cd", "an earlier album file");
         return HardLink(f + "/music.cd", f + "/music.sg");
       },
       denied},
      {"new song file is a FIFO",
       [](const std::string& f, const std::string&) { return Fifo(f + "/music.sg"); }, denied},
      {"new album is a link to /dev/null",
       [](const std::string& f, const std::string&) { return Link("/dev/null", f + "/music.cd"); },
       denied},
      {"new song file is marked read-only",
       [](const std::string& f, const std::string&) {
         WriteFileBytes(f + "/music.sg", "an earlier song file");
         return ::chmod((f + "/music.sg").c_str(), 0444) == 0 ? "" : Errno("chmod");
       },
       denied},
      {"the folder forbids creating files",
       [](const std::string& f, const std::string&) {
         // Files already there can still be opened; only adding or removing names fails.
         return ::chmod(f.c_str(), 0555) == 0 ? "" : Errno("chmod");
       },
       ::geteuid() == 0 ? "" : denied},
  };
  Obstacle umask;
  umask.name = "the umask makes new files read-only";
  // Nothing in the folder changes; the umask is only recorded, for the caller to apply. The
  // message stays "", since the mode given to a file at its creation does not limit the descriptor
  // that created it.
  umask.make = [](const std::string&, const std::string&) { return std::string(); };
  umask.umask = 0222;
  list.push_back(umask);
  // The three old files and two new ones open, the third new one does not.
  Obstacle descriptors;
  descriptors.name = "too few descriptors for the six files";
  descriptors.make = [](const std::string&, const std::string&) { return std::string(); };
  descriptors.message = "Too many open files";
  descriptors.descriptors = 5;
  list.push_back(descriptors);
  return list;
}

}  // namespace zelvo::testing
