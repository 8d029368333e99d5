// The commands on Windows, run as a user runs them: the codes that Windows
// gives for what stands in a collection's way, passed on as they are.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "testing/collection.h"
#include "testing/process.h"

namespace zelvo {
namespace {

using testing::RunProgram;
using testing::TempFolder;

// Holds a file as a conversion holds its old files (read and write access,
// others may only read) for its own lifetime.  The commands run as other
// processes, which Windows keeps out.
class HeldFile {
 public:
  explicit HeldFile(const std::string& path)
      : handle_(::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)) {}
  ~HeldFile() {
    if (held()) ::CloseHandle(handle_);
  }
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;
  bool held() const { return handle_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE handle_;
};

TEST(CommandsWin32, AMissingAHeldAndAReadOnlyCollection) {
  struct Case {
    const char* name;
    std::function<void(const TempFolder&)> spoil;
    std::string lines;  // after "zelvo-convert: PATH: "
  } cases[] = {
      {"missing", [](const TempFolder& f) { ::DeleteFileA(f.File("music.ndx").c_str()); },
       "File not found.\n  old index file music.ndx\n"},
      {"read-only", [](const TempFolder& f) {
         ASSERT_TRUE(::SetFileAttributesA(f.File("music.ndx").c_str(), FILE_ATTRIBUTE_READONLY));
       },
       "File access denied.\n  old index file music.ndx: the conversion opens the old files for "
       "writing too, although it never writes them: give this file write permission\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    testing::SmallCollection().Write(folder.path());
    c.spoil(folder);
    const std::string album = folder.File("music.alb");
    auto run = RunProgram({ZELVO_CONVERT_EXE, album});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.err, "zelvo-convert: " + album + ": " + c.lines);
    EXPECT_EQ(run.out, "");
    ::SetFileAttributesA(folder.File("music.ndx").c_str(), FILE_ATTRIBUTE_NORMAL);
  }
  TempFolder folder;
  testing::SmallCollection().Write(folder.path());
  const std::string album = folder.File("music.alb");
  HeldFile held(folder.File("music.sng"));
  ASSERT_TRUE(held.held());
  auto run = RunProgram({ZELVO_CONVERT_EXE, album});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err, "zelvo-convert: " + album +
                         ": I/O error 32.\n  old song file music.sng: another program has this "
                         "file open\n");
  auto checked = RunProgram({ZELVO_CONVERT_EXE, "--check", album});
  EXPECT_EQ(checked.exit_code, 1);
  EXPECT_NE(checked.out.find(": old song file music.sng: I/O error 32"), std::string::npos)
      << checked.out;
  // Looking at a file takes nothing from the one who holds it.
  auto dumped = RunProgram({ZELVO_DUMP_EXE, "--records=0", folder.File("music.sng")});
  EXPECT_EQ(dumped.exit_code, 0) << dumped.err;
  EXPECT_FALSE(testing::FileExists(folder.File("music.dx")));
}

// A device name opens the device in any folder: it is refused, and never
// read or written.
TEST(CommandsWin32, ADeviceNameIsNoCollectionFile) {
  TempFolder folder;
  for (const char* base : {"NUL", "nul"}) {
    SCOPED_TRACE(base);
    const std::string album = folder.File(std::string(base) + ".alb");
    auto run = RunProgram({ZELVO_CONVERT_EXE, album});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.err, "zelvo-convert: " + album + ": File access denied.\n  old index file " +
                           base + ".ndx: not a plain file (a folder, a device, a FIFO or a "
                           "socket): the conversion uses plain files only\n");
    auto dumped = RunProgram({ZELVO_DUMP_EXE, album});
    EXPECT_EQ(dumped.exit_code, 1);
    EXPECT_EQ(dumped.err, "zelvo-dump: " + album + ": is a character device, not a regular file\n");
  }
}

}  // namespace
}  // namespace zelvo
