// Running a program of the project as a child process, for tests.
#pragma once

#include <string>
#include <vector>

namespace zelvo::testing {

struct ProgramResult {
  int exit_code = -1;  // -1 when the child did not exit normally
  std::string out, err;
};

// The name by which this machine runs a program of the build, from the name
// the build gave it: under Wine a cross-built test names its programs by the
// build machine's paths, whose root is drive Z:.
std::string BuiltProgram(const std::string& path);

// Runs argv[0] with the arguments, in folder cwd ("" for this process's
// folder), with no standard input; waits for it and collects its output.
ProgramResult RunProgram(const std::vector<std::string>& argv, const std::string& cwd = "");

#ifdef _WIN32
// A test's text in UTF-16, as the wide functions take it: UTF-8 as it is,
// a lone surrogate as WideToUtf8 carries it (its three bytes), other bytes
// as the system's code page reads them.  A command line is
// converted argument by argument: the program's name is UTF-8, an argument
// may be none.
std::wstring WideText(const std::string& text);
#else
// "LSAN_OPTIONS=..." for a child: this process's leak options, if any, and
// the suppressions in file, quoted, since the sanitizers end an option's
// value at a space or a colon, and the sources may lie in a folder with
// either in its name.  With whole_stacks, each allocation's whole stack is
// kept, past the system's libraries built without frame pointers, so that a
// suppression may name a frame beyond them; every allocation costs more.
std::string LeakOptionsWithSuppressions(const std::string& file, bool whole_stacks = false);

// A run as an ordinary user, whom file permissions bind.
struct OrdinaryUserRun {
  std::string skipped;  // why the program could not run so; "" when it ran
  unsigned uid = 0;     // the user it ran as
  ProgramResult result;
};

// Runs argv[0] with the arguments as RunProgram does, but as an ordinary
// user: anyone but root runs it as themselves; root runs it as nobody, from
// a copy of the program in a folder of its own under the temporary folder,
// which nobody may enter (the build may lie where nobody cannot reach, a
// clone in root's home).  The program's libraries come from the system: the
// project links its own into the program.  Where nobody cannot run the copy
// (no such user, a temporary folder that nobody cannot reach, a cwd that
// nobody cannot enter), skipped says so and nothing ran.
OrdinaryUserRun RunProgramAsOrdinaryUser(const std::vector<std::string>& argv,
                                         const std::string& cwd = "");

// Runs argv[0] with the arguments on a pseudo-terminal, columns wide (0: the
// terminal's own size), with TERM as given (nullptr: unset); returns what
// the terminal received once the program has ended.
std::string RunOnTerminal(const std::vector<std::string>& argv, unsigned short columns,
                          const char* term);
#endif

}  // namespace zelvo::testing
