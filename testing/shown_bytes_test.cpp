// Record bytes look the same in every program that shows them: the dump's
// fields, the check's problems, the verification's differences and the
// window's error box all decode Windows-1252 by one rule and write the same
// characters as \xHH.
#include <gtest/gtest.h>

#include <string>

#include "conversion/conversion.h"
#include "conversion/records.h"
#include "main/form_logic.h"
#include "testing/collection.h"
#include "testing/process.h"

namespace zelvo {
namespace {

using testing::TempFolder;

// An undefined byte (0x81), the euro (0x80), a letter of Latin-1 (0xE9) and
// a control byte (ESC), as every program shows them.
const std::string kBytes =
    "A\x81"
    "B\x80\xE9\x1B";
const std::string kShown = "A\\x81B\xE2\x82\xAC\xC3\xA9\\x1B";

bool Holds(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST(ShownBytes, EveryProgramShowsRecordBytesTheSameWay) {
  TempFolder folder;
  testing::OldCollection old = testing::SmallCollection();
  old.Write(folder.path());
  const std::string alb = folder.File("music.alb");
  FileSet files;
  ConversionRun(files, folder.path(), "music.alb", nullptr);

  // The new index's first IndexText1 holds the bytes: the dump shows them,
  // and the verification shows them as a difference.
  std::string index = testing::ReadFileBytes(folder.File("music.dx"));
  index[0] = static_cast<char>(kBytes.size());
  index.replace(1, kBytes.size(), kBytes);
  testing::WriteFileBytes(folder.File("music.dx"), index);
  for (const char* format : {"--format=table", "--format=csv"}) {
    testing::ProgramResult dump =
        testing::RunProgram({ZELVO_DUMP_EXE, format, folder.File("music.dx")});
    EXPECT_EQ(dump.exit_code, 0) << dump.err;
    EXPECT_TRUE(Holds(dump.out, kShown)) << format << ":\n" << dump.out;
  }
  testing::ProgramResult verify = testing::RunProgram({ZELVO_CONVERT_EXE, "--verify", alb});
  EXPECT_TRUE(Holds(verify.out, "IndexText1: holds '" + kShown + "' where")) << verify.out;

  // An old SongCount of the bytes: the check names it, the conversion fails
  // with it, and the window's error box shows that message.
  testing::SetText(old.index[1].SongCount, kBytes.substr(0, 3));
  old.Write(folder.path());
  const std::string shown_count = "'A\\x81B'";
  testing::ProgramResult check = testing::RunProgram({ZELVO_CONVERT_EXE, "--check", alb});
  EXPECT_TRUE(Holds(check.out, "SongCount: " + shown_count + " is not a valid integer value"))
      << check.out;
  std::string message;
  try {
    ConversionRun(files, folder.path(), "music.alb", nullptr);
  } catch (const Exception& e) {
    message = e.Message();
  }
  EXPECT_EQ(ErrorBoxText(message), shown_count + " is not a valid integer value.");
}

}  // namespace
}  // namespace zelvo
