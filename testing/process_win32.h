// Starting a child process on Windows, for the tests that need more of it
// than RunProgram gives (handles of their own, a process left running).
#pragma once

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <string>

namespace zelvo::testing {

// Starts command line (CreateProcessW) in cwd ("" for this process's folder),
// handing on the inheritable handles when inherit says so.  A refusal that
// passes (too little memory or system resources for now, the program's file
// held for a moment) is tried once more, a second later.  False when it
// does not start, with *why: "cannot start COMMAND: error N: TEXT".
bool StartProcess(const std::string& shown, std::wstring command, const std::wstring& cwd,
                  bool inherit, STARTUPINFOW& startup, PROCESS_INFORMATION* process,
                  std::string* why);

}  // namespace zelvo::testing
