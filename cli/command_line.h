// The command-line handling that every command of the project shares: the
// process made safe to start, the arguments checked and parsed, and every
// line the command prints made fit for a terminal.
#pragma once

#include <CLI/CLI.hpp>
#include <string>

#include "cli/output_lines.h"

namespace zelvo {

// The exit status of a usage error.
constexpr int kUsageError = 2;

// Prints "PROGRAM: WHAT" and the one-line usage hint on stderr, escaped;
// returns the exit status of a usage error.
int UsageError(const CLI::App& app, const std::string& what, const std::string& usage);

// Parses the command line.  Returns -1 when the program is to go on;
// otherwise the exit status, after --help (help, the program's page) or
// --version has printed on stdout (0), or a usage error on stderr (2),
// before anything is opened.  Besides what the parser refuses, a usage
// error is:
//   - an option that the program does not have ("unknown option '--chek';
//     did you mean '--check'?");
//   - a file name that starts with "-" before any "--", which is neither an
//     option nor the value of the option before it (the command's positional
//     name in the message: "PATH may not start with "-": write ./-x or -- -x");
//   - a value given to a flag ("--check=0"): a flag takes none;
//   - an empty value given to an option that takes one ("--format=", or
//     "--records" ""), which would otherwise take the next argument.
// Options are never written in Windows' style ("/x"): a name that starts
// with "/" or "\" is a file's.  On Windows, "/?" alone asks for the help.
// help makes the page of --help, only when it is asked for.
using HelpText = std::string (*)();
int ParseCommandLine(CLI::App& app, int argc, char** argv, const std::string& usage, HelpText help);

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
