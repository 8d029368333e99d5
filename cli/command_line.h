// The command-line handling that every command of the project shares.
#pragma once

#include <CLI/CLI.hpp>
#include <cstdio>
#include <iostream>
#include <string>

namespace zelvo {

// The exit status of a usage error.
constexpr int kUsageError = 2;

// What a command printed must have reached its standard output: a full disk
// or /dev/full fails it with 1 and a message on stderr, whatever it did;
// otherwise its status stands.
inline int CheckOutput(const char* program, int status) {
  std::cout.flush();
  if (!std::cout || std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
    std::cerr << program << ": standard output: cannot be written\n";
    return 1;
  }
  return status;
}

// Prints "PROGRAM: WHAT" and the one-line usage hint on stderr; returns the
// exit status of a usage error.
inline int UsageError(const CLI::App& app, const std::string& what, const std::string& usage) {
  std::cerr << app.get_name() << ": " << what << "\n"
            << "Usage: " << app.get_name() << " " << usage << "  (--help for more)\n";
  return kUsageError;
}

// Parses the command line.  Returns -1 when the program is to go on;
// otherwise the exit status, after --help or --version has printed on
// stdout (0), or a usage error on stderr.
inline int ParseCommandLine(CLI::App& app, int argc, char** argv, const std::string& usage) {
  try {
    app.parse(argc, argv);
    return -1;
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    return UsageError(app, e.what(), usage);
  }
}

// The first argument before any "--" that starts with "-" and names no
// option of app, which a user meant as a file name; nullptr when none.
inline const char* DashedFileName(const CLI::App& app, int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--") break;
    if (arg.size() < 2 || arg[0] != '-' || arg[1] == '-') continue;  // "--x" is an option
    std::string name = arg.substr(0, arg.find('='));
    bool known = false;
    for (const CLI::Option* option : app.get_options()) {
      if (option->check_name(name)) known = true;
    }
    if (!known) return argv[i];
  }
  return nullptr;
}

}  // namespace zelvo
