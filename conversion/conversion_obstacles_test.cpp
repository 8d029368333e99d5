// The conversion against what hostile or unlucky users leave in its way:
// special files, links, a umask, an index that grows.  POSIX makes these.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <set>
#include <string>
#include <vector>

#include "conversion/conversion.h"
#include "conversion/conversion_test_support.h"
#include "storage/os.h"
#include "testing/collection.h"
#include "testing/obstacles.h"

namespace zelvo {
namespace {

using testing::NewFiles;
using testing::OldCollection;
using testing::ReadNewFiles;
using testing::TempFolder;

using testing::AllClosed;
using testing::Convert;
using testing::Outcome;

// The new files of the small collection, converted where nothing is in the way.
NewFiles SmallCollectionConverted() {
  TempFolder folder;
  testing::SmallCollection().Write(folder.path());
  FileSet files;
  EXPECT_EQ(Convert(files, folder.path()).error, "");
  return ReadNewFiles(folder.path());
}

// Whatever stands in the way, the run changes nothing outside the
// collection's folder, and a run that cannot start changes no file.
TEST(ConversionObstacleTest, RefusesWhatItMustAndTouchesNothingElse) {
  for (const testing::Obstacle& obstacle : testing::Obstacles()) {
    if (obstacle.descriptors != 0)
      continue;  // a limit of the whole process; see the command's test
    SCOPED_TRACE(obstacle.name);
    testing::ObstacleCourse course;
    std::string why = obstacle.make(course.folder, course.elsewhere);
    if (!why.empty()) {
      ADD_FAILURE() << "cannot set up: " << why;
      continue;
    }
    std::string elsewhere = testing::DescribeElsewhere(course.elsewhere);
    std::set<std::string> names = testing::NamesIn(course.folder);
    FileSet files;
    mode_t saved = ::umask(obstacle.umask);
    Outcome outcome = Convert(files, course.folder);
    ::umask(saved);
    EXPECT_EQ(outcome.error, obstacle.message);
    // A refused start leaves no file it created: the folder holds the same
    // names as before.
    if (!outcome.error.empty()) {
      EXPECT_EQ(testing::NamesIn(course.folder), names);
    }
    EXPECT_TRUE(AllClosed(files));
    EXPECT_EQ(testing::DescribeElsewhere(course.elsewhere), elsewhere);
    struct stat st {};
    bool plain_index =
        ::lstat((course.folder + "/music.dx").c_str(), &st) == 0 && S_ISREG(st.st_mode);
    if (!outcome.error.empty() && plain_index) {
      EXPECT_EQ(testing::ReadFileBytes(course.folder + "/music.dx"), testing::kStaleIndex);
    }
    if (outcome.error.empty()) {
      EXPECT_EQ(ReadNewFiles(course.folder), SmallCollectionConverted());
    }
  }
}

// Files this run created are its own, whatever marks the umask left on them.
TEST(ConversionObstacleTest, ARunNeverRefusesAFileItCreated) {
  testing::ObstacleCourse course;
  std::remove((course.folder + "/music.dx").c_str());
  FileSet files;
  mode_t saved = ::umask(0222);
  Outcome outcome = Convert(files, course.folder);
  ::umask(saved);
  EXPECT_EQ(outcome.error, "");
  struct stat st {};
  ASSERT_EQ(::stat((course.folder + "/music.sg").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0444u);
  EXPECT_EQ(ReadNewFiles(course.folder), SmallCollectionConverted());
  // Once there, they are files marked read-only like any other.
  EXPECT_EQ(Convert(files, course.folder).error, "File access denied");
}

// An index that reads empty when counted makes one pass; if the file has
// grown by the time that pass reads it, the pass converts and the run stops
// there, at 100.
TEST(ConversionObstacleTest, AnIndexThatGrowsAfterItsCountMakesOnePass) {
  OldCollection old = testing::SmallCollection();
  std::vector<IndexRecord> index = old.index;
  old.index.clear();
  TempFolder folder;
  old.Write(folder.path());
  // Another program appends two records once the run has counted none.
  class Grower : public ForwardingOsLayer {
   public:
    Grower(std::string path, std::string bytes)
        : ForwardingOsLayer(PlatformOsLayer()), path_(std::move(path)), bytes_(std::move(bytes)) {}
    std::int32_t Open(FileHandle at, const std::string& path, OpenMode mode, Links links,
                      std::uint32_t permissions, FileHandle* file, bool* created,
                      OpenRefusal* why) override {
      if (mode == OpenMode::kNew && !bytes_.empty()) {
        testing::WriteFileBytes(path_, bytes_);
        bytes_.clear();
      }
      return ForwardingOsLayer::Open(at, path, mode, links, permissions, file, created, why);
    }

   private:
    std::string path_, bytes_;
  } grower(folder.File("music.ndx"),
           std::string(reinterpret_cast<const char*>(index.data()), 2 * sizeof(IndexRecord)));
  FileSet files;
  Outcome outcome;
  {
    ScopedOsLayer use(grower);
    outcome = Convert(files, folder.path());
  }
  EXPECT_EQ(outcome.error, "");
  EXPECT_EQ(outcome.reports, std::vector<int>{100});
  EXPECT_EQ(ReadNewFiles(folder.path()).index.size(), sizeof(IndexRecord));
}

}  // namespace
}  // namespace zelvo
