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

}  // namespace zelvo::testing
