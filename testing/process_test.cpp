// Running a built program as an ordinary user from wherever the build lies:
// a clone in root's home (mode 700) is a folder that nobody cannot enter.
#include "testing/process.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testing/collection.h"

namespace zelvo {
namespace {

namespace fs = std::filesystem;

// Whether everyone may pass through every folder down to the temporary
// folder, where the ordinary user's copy of a program goes.
bool TemporaryFolderIsOpenToAll() {
  fs::path folder = fs::temp_directory_path();
  for (fs::path at = folder;; at = at.parent_path()) {
    struct stat info {};
    if (::stat(at.c_str(), &info) != 0 || (info.st_mode & S_IXOTH) == 0) return false;
    if (at == at.parent_path()) return true;
  }
}

uid_t OwnerOf(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? info.st_uid : static_cast<uid_t>(-1);
}

// The program as a build in a closed home holds it: two folders deep, each
// of mode 700.
struct ClosedBuild {
  testing::TempFolder home;
  std::string program;
  ClosedBuild() {
    const fs::path bin = fs::path(home.path()) / "clone" / "bin";
    fs::create_directories(bin);
    program = (bin / "zelvo-convert").string();
    fs::copy_file(ZELVO_CONVERT_EXE, program);
    for (const fs::path& folder : {fs::path(home.path()), bin.parent_path(), bin}) {
      fs::permissions(folder, fs::perms::owner_all);
    }
  }
};

// A collection that anyone may convert: the folder and the old files open
// to all.
void WriteOpenCollection(const std::string& folder) {
  testing::SmallCollection().Write(folder);
  fs::permissions(folder, fs::perms::all);
  for (const char* name : {"music.ndx", "music.alb", "music.sng"}) {
    fs::permissions(folder + "/" + name, fs::perms::owner_read | fs::perms::owner_write |
                                             fs::perms::group_read | fs::perms::group_write |
                                             fs::perms::others_read | fs::perms::others_write);
  }
}

TEST(OrdinaryUser, RunsAProgramThatItsUserCouldNotReachWhereItLies) {
  ClosedBuild build;
  testing::TempFolder folder, direct;
  WriteOpenCollection(folder.path());
  WriteOpenCollection(direct.path());

  const testing::OrdinaryUserRun run =
      testing::RunProgramAsOrdinaryUser({build.program, "music.alb"}, folder.path());
  if (::geteuid() == 0 && !TemporaryFolderIsOpenToAll()) {
    // The copy lies where nobody cannot reach either: the run says so.
    EXPECT_EQ(run.skipped.rfind("nobody cannot run " + fs::temp_directory_path().string(), 0), 0u)
        << run.skipped;
    GTEST_SKIP() << run.skipped;
  }
  ASSERT_EQ(run.skipped, "");
  if (::geteuid() == 0) {
    EXPECT_NE(run.uid, 0u) << "root ran the program as root";
  } else {
    EXPECT_EQ(run.uid, ::geteuid());
  }
  // What it printed and wrote is what the program writes when run as it
  // lies, by whoever may reach it; only the new files' owner differs.
  const testing::ProgramResult expected =
      testing::RunProgram({build.program, "music.alb"}, direct.path());
  ASSERT_EQ(expected.exit_code, 0) << expected.err;
  EXPECT_EQ(run.result.exit_code, 0) << run.result.err;
  EXPECT_EQ(run.result.out, expected.out);
  EXPECT_EQ(run.result.err, "");
  EXPECT_EQ(testing::ReadNewFiles(folder.path()), testing::ReadNewFiles(direct.path()));
  for (const char* name : {"music.dx", "music.cd", "music.sg"}) {
    EXPECT_EQ(OwnerOf(folder.File(name)), run.uid) << name;
  }
  // The copy goes with the run.
  EXPECT_TRUE(fs::exists(build.program));
}

// Where the ordinary user cannot start the program at all, nothing runs and
// the reason names the place.
TEST(OrdinaryUser, SaysWhyWhenTheProgramCannotStart) {
  ClosedBuild build;
  testing::TempFolder closed;
  WriteOpenCollection(closed.path());
  fs::permissions(closed.path(), fs::perms::none);
  const testing::OrdinaryUserRun run =
      testing::RunProgramAsOrdinaryUser({build.program, "music.alb"}, closed.path());
  fs::permissions(closed.path(), fs::perms::owner_all);
  const std::string who = ::geteuid() == 0 ? "nobody" : "this user";
  EXPECT_EQ(run.skipped, who + " cannot enter " + closed.path() + ": Permission denied");
  EXPECT_EQ(run.result.out, "");
  EXPECT_FALSE(fs::exists(closed.File("music.dx")));
}

}  // namespace
}  // namespace zelvo
