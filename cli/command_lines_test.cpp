// Both commands' arguments and every line they print, on every platform:
// flags that take no value, options that need one, names that start with
// "/" or "\", the help, and control characters from anywhere escaped.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/collection.h"
#include "testing/help_page.h"
#include "testing/process.h"

namespace zelvo {
namespace {

using testing::RunProgram;
using testing::TempFolder;

const char* const kConvert = ZELVO_CONVERT_EXE;
const char* const kDump = ZELVO_DUMP_EXE;

std::vector<std::string> Command(const char* program, const std::vector<std::string>& args) {
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

// What would reach a terminal raw: a control byte other than the line's
// end (and CSV's CR), DEL, or a C1 control in UTF-8.
std::string RawControl(const std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    const bool c1 = byte == 0xC2 && i + 1 < text.size() &&
                    static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                    static_cast<unsigned char>(text[i + 1]) <= 0x9F;
    if ((byte < 0x20 && byte != '\n' && byte != '\r') || byte == 0x7F || c1) {
      return "byte " + std::to_string(byte) + " at " + std::to_string(i) + " of: " + text;
    }
  }
  return "";
}

// A value given to a flag, or an empty value to an option, is a usage error
// before anything is opened: never a conversion, never the next argument
// taken for the value.
TEST(CommandLines, FlagsTakeNoValueAndOptionsNeedOne) {
  TempFolder folder;
  testing::SmallCollection().Write(folder.path());
  const std::string album = folder.File("music.alb");
  const std::string songs = folder.File("music.sng");
  struct Case {
    const char* program;
    std::vector<std::string> args;
    std::string said;  // after "PROGRAM: "
  } cases[] = {
      {kConvert, {"--check=0", album}, "--check takes no value: write --check"},
      {kConvert, {"--verify=no", album}, "--verify takes no value: write --verify"},
      {kConvert, {"--quiet=false", album}, "--quiet takes no value: write --quiet"},
      {kConvert, {"-q=1", album}, "-q takes no value: write -q"},
      {kConvert, {"--check=", album}, "--check takes no value: write --check"},
      {kConvert, {album, "--help=yes"}, "--help takes no value: write --help"},
      {kConvert, {"--version=1", album}, "--version takes no value: write --version"},
      {kDump, {"--format=", songs}, "--format needs a value: write --format=VALUE"},
      {kDump, {"--records=", songs}, "--records needs a value: write --records=VALUE"},
      {kDump, {"--encoding=", songs}, "--encoding needs a value: write --encoding=VALUE"},
      {kDump, {"--records", "", songs}, "--records needs a value: write --records=VALUE"},
      {kDump, {"--help=1", songs}, "--help takes no value: write --help"},
      {kDump, {"--version=x", songs}, "--version takes no value: write --version"},
  };
  const auto before = testing::ReadNewFiles(folder.path());
  for (const Case& c : cases) {
    const std::vector<std::string> argv = Command(c.program, c.args);
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    auto run = RunProgram(argv);
    const std::string name = c.program == kConvert ? "zelvo-convert" : "zelvo-dump";
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.substr(0, run.err.find('\n')), name + ": " + c.said);
    EXPECT_NE(run.err.find("Usage: " + name), std::string::npos) << run.err;
    EXPECT_FALSE(testing::FileExists(folder.File("music.dx")));
  }
  EXPECT_EQ(testing::ReadNewFiles(folder.path()), before);
}

// A name that starts with "/" (or, on Windows, "\") is a file's, never an
// option in Windows' style.
TEST(CommandLines, ANameThatStartsWithASlashIsAFile) {
  std::vector<std::string> names{"/no-such-folder/music.alb"};
#ifdef _WIN32
  names.emplace_back("\\no-such-folder\\music.alb");
#endif
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{name}, std::vector<std::string>{"--check", name}}) {
      auto run = RunProgram(Command(kConvert, args));
      EXPECT_EQ(run.exit_code, 1) << run.err;
      EXPECT_NE((run.out + run.err).find(name + ": "), std::string::npos) << run.out << run.err;
      EXPECT_EQ(run.err.find("required"), std::string::npos) << run.err;
    }
    auto dumped = RunProgram({kDump, name});
    EXPECT_EQ(dumped.exit_code, 1);
    EXPECT_EQ(dumped.err, "zelvo-dump: " + name + ": no such file\n");
  }
}

// The help as a user reads it at 80 columns: the usage first, then what the
// program does, each option with the values it takes, what the exit
// statuses mean and examples; none of the parser's own notation.  On
// Windows "/?" shows the same.
TEST(CommandLines, TheHelpShowsWhatAUserTypes) {
  struct Case {
    const char* program;
    const char* name;
    std::vector<std::string> has;
  } cases[] = {
      {kConvert,
       "zelvo-convert",
       {"Usage: zelvo-convert [--quiet] [--salvage] PATH...\n", "\n  -q, --quiet ",
        "\n      --check ", "\n      --verify ", "\n      --salvage ", "\n  -h, --help ",
        "\n      --version "}},
      {kDump,
       "zelvo-dump",
       {"Usage: zelvo-dump [--format=table|csv|json] [--encoding=NAME]", "--format=FORMAT ",
        "--encoding=NAME ", "WINDOWS-1252)", "--records=FROM-TO "}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    auto help = RunProgram({c.program, "--help"});
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_EQ(help.err, "");
    EXPECT_EQ(testing::HelpPageProblem(help.out, c.name), "") << help.out;
    for (const std::string& has : c.has) {
      EXPECT_NE(help.out.find(has), std::string::npos) << has << " in:\n" << help.out;
    }
    for (const char* internal : {"TEXT", "Excludes", "->", "{", " OR ", "[OPTIONS]", "REQUIRED"}) {
      EXPECT_EQ(help.out.find(internal), std::string::npos) << internal << " in:\n" << help.out;
    }
    EXPECT_EQ(RawControl(help.out), "");
#ifdef _WIN32
    auto asked = RunProgram({c.program, "/?"});
    EXPECT_EQ(asked.exit_code, 0);
    EXPECT_EQ(asked.out, help.out);
#endif
  }
}

// A mistyped option is a usage error of our own words, naming what was
// typed and the option it is closest to, before anything is opened.
TEST(CommandLines, AMistypedOptionIsNamedWithTheClosest) {
  TempFolder folder;
  testing::SmallCollection().Write(folder.path());
  const std::string album = folder.File("music.alb");
  struct Case {
    const char* program;
    std::vector<std::string> args;
    std::string said;  // after "PROGRAM: "
  } cases[] = {
      {kConvert, {"--chek", album}, "unknown option '--chek'; did you mean '--check'?"},
      {kConvert, {"---verify", album}, "unknown option '---verify'; did you mean '--verify'?"},
      {kConvert, {"--salvage-", album}, "unknown option '--salvage-'; did you mean '--salvage'?"},
      {kConvert, {"--salv", album}, "unknown option '--salv'; did you mean '--salvage'?"},
      {kConvert, {album, "--qiuet"}, "unknown option '--qiuet'; did you mean '--quiet'?"},
      {kConvert, {"--check-all=1", album}, "unknown option '--check-all'"},
      {kConvert, {"--\x1b[2J", album}, "unknown option '--\\x1B[2J'"},
      {kDump, {"--formt=csv", album}, "unknown option '--formt'; did you mean '--format'?"},
      {kDump,
       {"--encodng", "ascii", album},
       "unknown option '--encodng'; did you mean '--encoding'?"},
      {kDump, {"--verison", album}, "unknown option '--verison'; did you mean '--version'?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    auto run = RunProgram(Command(c.program, c.args));
    const std::string name = c.program == kConvert ? "zelvo-convert" : "zelvo-dump";
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.substr(0, run.err.find('\n')), name + ": " + c.said);
    EXPECT_NE(run.err.find("\nUsage: " + name + " "), std::string::npos) << run.err;
    EXPECT_FALSE(testing::FileExists(folder.File("music.dx")));
  }
}

// Sets an environment variable for as long as it lives ("" unsets it).
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const char* value) : name_(name) { Set(value); }
  ~ScopedVariable() { Set(""); }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  void Set(const char* value) {
#ifdef _WIN32
    _putenv_s(name_, value);
#else
    if (*value == '\0') {
      ::unsetenv(name_);
    } else {
      ::setenv(name_, value, 1);
    }
#endif
  }
  const char* name_;
};

// Options come before, between or after the files, also where the
// environment asks the C library's parser to stop at the first file;
// after "--" every argument is a file; an option's value is the next
// argument whatever it looks like; an option with a value is given once;
// --help and --version answer whatever else the line holds.
TEST(CommandLines, OptionsAnywhereAndFilesAfterTheEnd) {
  TempFolder folder;
  testing::SmallCollection().Write(folder.path());
  const std::string album = folder.File("music.alb");
  const std::string index = folder.File("music.ndx");
  struct Case {
    const char* program;
    std::vector<std::string> args;
    int status;
    std::string out_has;    // "" for no output
    std::string err_first;  // the first line on stderr, "" for none
  } cases[] = {
      {kConvert, {album, "--check"}, 0, "no problems.", ""},
      {kConvert, {"--", "--check"}, 1, "", "zelvo-convert: --check: File not found."},
      {kConvert, {album, "--version", "--bogus"}, 2, "", "zelvo-convert: unknown option '--bogus'"},
      {kConvert, {album, "--version"}, 0, "zelvo-convert ", ""},
      {kConvert, {"--version", "--help"}, 0, "Usage: zelvo-convert ", ""},
      {kConvert, {"-q"}, 2, "", "zelvo-convert: PATH is required"},
      {kConvert, {"--quiet", "--quiet", album}, 0, "klaar", ""},
      {kDump, {index, "--records", "1", "--format", "csv"}, 0, "music.ndx,1,", ""},
      {kDump, {"--records", "-0", index, "--format=json"}, 0, "\"record\":0,", ""},
      {kDump,
       {index, "--format", "csv", "--format=json"},
       2,
       "",
       "zelvo-dump: --format may be given only once"},
      {kDump,
       {index, "--format"},
       2,
       "",
       "zelvo-dump: --format needs a value: write --format=VALUE"},
      {kDump, {"--format=csv"}, 2, "", "zelvo-dump: FILE is required"},
  };
  for (const char* posixly_correct : {"", "1"}) {
    const ScopedVariable environment("POSIXLY_CORRECT", posixly_correct);
    for (const Case& c : cases) {
      std::string line = c.program == kConvert ? "zelvo-convert" : "zelvo-dump";
      for (const std::string& arg : c.args) line += " " + arg;
      SCOPED_TRACE(line + (*posixly_correct != '\0' ? " (POSIXLY_CORRECT)" : ""));
      const auto run = RunProgram(Command(c.program, c.args), folder.path());
      EXPECT_EQ(run.exit_code, c.status) << run.out << run.err;
      if (c.out_has.empty()) {
        EXPECT_EQ(run.out, "");
      } else {
        EXPECT_NE(run.out.find(c.out_has), std::string::npos) << run.out;
      }
      EXPECT_EQ(run.err.substr(0, run.err.find('\n')), c.err_first);
    }
    // What --records 1 showed was record 1 alone.
    const auto shown = RunProgram(Command(kDump, {index, "--records", "1", "--format", "csv"}));
    EXPECT_EQ(shown.out.find("music.ndx,0,"), std::string::npos) << shown.out;
  }
}

// Whatever a line quotes, an option or its value, a file's name or a
// record's field, reaches the terminal escaped: on every line that any
// program prints, on either stream.
TEST(CommandLines, NoLineCarriesAControlCharacter) {
  TempFolder folder;
  testing::OldCollection spoilt = testing::SmallCollection();
  testing::SetText(spoilt.index[1].AlbumNo, "\x1B[J\x7F");
  testing::OldCollection plain = testing::SmallCollection();
  testing::SetText(plain.albums[0].AlbumText1, "\x7F\x1B\x9B");
  spoilt.Write(folder.path(), "bad");
  plain.Write(folder.path(), "good");
  std::vector<std::vector<std::string>> runs{
      {kConvert, "--bogus\x1B[2J", "x.alb"},
      {kConvert, "-\x1B[2J.alb"},
      {kConvert, "--check=\x1B", "x.alb"},
      {kConvert, "--check", "--verify", "x\x1B.alb"},
      {kDump, "--records=\x1B[2J", "x.alb"},
      {kDump, "--encoding=\x1B[2J", folder.File("good.alb")},
      {kDump, "--format=\x1B[2J\x7F", "x.alb"},
      {kDump, "--nothing\x9B", "x.alb"},
  };
  for (const char* mode : {"--quiet", "--check", "--verify"}) {
    runs.push_back({kConvert, mode, folder.File("bad.alb"), folder.File("good.alb")});
  }
  for (const char* format : {"--format=table", "--format=csv", "--format=json"}) {
    runs.push_back({kDump, format, folder.File("good.alb"), folder.File("bad.ndx")});
  }
#ifndef _WIN32
  // A name with control characters: Windows allows none.
  testing::SmallCollection().Write(folder.path(), "c\x1B[2J\x7F");
  const std::string named = folder.File("c\x1B[2J\x7F.alb");
  for (const char* mode : {"--quiet", "--check", "--verify"}) {
    runs.push_back({kConvert, mode, named});
    runs.push_back({kConvert, mode, folder.File("gone\x1B[2J\xFF.alb")});
  }
  for (const char* format : {"--format=table", "--format=csv", "--format=json"}) {
    runs.push_back({kDump, format, named, folder.File("gone\x1B\xFF.alb")});
  }
#endif
  for (const std::vector<std::string>& argv : runs) {
    std::string what;
    for (const std::string& arg : argv) what += " " + arg;
    auto run = RunProgram(argv);
    EXPECT_EQ(RawControl(run.out), "") << what;
    EXPECT_EQ(RawControl(run.err), "") << what;
    EXPECT_NE(run.out + run.err, "") << what;
  }
}

}  // namespace
}  // namespace zelvo
