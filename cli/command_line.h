// The command-line handling that every command of the project shares: the
// process made safe to start, the arguments checked and parsed, and every
// line the command prints made fit for a terminal.
#pragma once

#include <string>
#include <vector>

#include "cli/output_lines.h"

namespace zelvo {

// The exit status of a usage error.
constexpr int kUsageError = 2;

// The page of --help, made only when it is asked for.
using HelpText = std::string (*)();

// What a command takes on its command line: its flags, its options with a
// value and its files, each bound to the variable that receives it, with
// -h/--help and --version besides.  The C library's getopt_long splits the
// arguments; what it would take silently or word in its own way is refused
// first, with the command's own message.
class CommandLine {
 public:
  // program: "zelvo-convert"; usage: the one-line usage after the name;
  // version: the line --version prints ("zelvo-convert 1.2.0").
  CommandLine(const char* program, const char* usage, HelpText help, std::string version);
  CommandLine(const CommandLine&) = delete;
  CommandLine& operator=(const CommandLine&) = delete;

  // A flag, "--check", also "-q" when short is not '\0'.  It takes no
  // value and may be given more than once.
  void AddFlag(const char* name, char short_name, bool* value);
  // An option that takes a value: "--format=csv" or "--format csv".
  void AddOption(const char* name, std::string* value);
  // The files, at least one, under the name the messages give them
  // ("PATH"); every command has them.
  void AddFiles(const char* name, std::vector<std::string>* files);

  // Parses the command line.  Returns -1 when the program is to go on;
  // otherwise the exit status, after --help (help, the program's page) or
  // --version has printed on stdout (0), or a usage error on stderr (2),
  // before anything is opened.  A usage error is:
  //   - an option that the program does not have ("unknown option '--chek';
  //     did you mean '--check'?"), also one that starts the name of one
  //     ("--salv");
  //   - a file name that starts with "-" before any "--", which is neither
  //     an option nor the value of the option before it (the files' name in
  //     the message: "PATH may not start with "-": write ./-x or -- -x");
  //   - a value given to a flag ("--check=0"): a flag takes none;
  //   - an empty value given to an option that takes one ("--format=", or
  //     "--records" ""), which would otherwise take the next argument;
  //   - an option with a value given twice, or no file at all.
  // Options are never written in Windows' style ("/x"): a name that starts
  // with "/" or "\" is a file's.  On Windows, "/?" alone asks for the help.
  // Options and files may come in any order, whatever the environment says.
  int Parse(int argc, char** argv);

  // Prints "PROGRAM: WHAT" and the one-line usage hint on stderr, escaped;
  // returns the exit status of a usage error.
  int UsageError(const std::string& what) const;

 private:
  struct Entry {
    std::string name;    // "--check"
    char short_name;     // 'q', or '\0'
    bool* flag;          // the flag's variable; nullptr for an option
    std::string* value;  // the option's variable
  };

  // What is wrong with the arguments before getopt_long sees them; "" when
  // nothing is.
  std::string RefusedArgument(int argc, char** argv) const;
  const Entry* Named(const std::string& name) const;

  const char* program_;
  const char* usage_;
  HelpText help_;
  std::string version_;
  bool help_asked_ = false;
  bool version_asked_ = false;
  std::vector<Entry> entries_;
  const char* files_name_ = "FILE";
  std::vector<std::string>* files_ = nullptr;
};

// The body of a command: parses its arguments, does its work and returns
// its exit status.
using CommandBody = int (*)(int argc, char** argv);

// Runs a command's body as its main function does.  First of all gives the
// standard streams that the process was started without a place on the
// null device (none of the user's files can become one) and prepares the
// process for writing (PrepareProcess); then runs body on the arguments as
// UTF-8 (CommandArguments), and CheckOutput fails its status if stdout
// could not be written.  Running out of memory
// anywhere ends it with "PROGRAM: Out of memory." on stderr and 1, as any
// other error that reaches it does with its own message.
int RunCommand(const char* program, int argc, char** argv, CommandBody body);

}  // namespace zelvo
