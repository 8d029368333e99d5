#include "cli/command_line.h"

#include <cstdio>
#include <initializer_list>
#include <iostream>
#include <string_view>
#include <vector>

#include "cli/console.h"
#include "conversion/program_texts.h"
#include "storage/display_text.h"
#include "storage/errors.h"
#include "storage/os.h"

namespace zelvo {
namespace {

// The option of app that name ("--check", "-q") names; nullptr for none.
const CLI::Option* OptionNamed(const CLI::App& app, const std::string& name) {
  for (const CLI::Option* option : app.get_options()) {
    if (option->nonpositional() && option->check_name(name)) return option;
  }
  return nullptr;
}

// The name under which app takes its files ("PATH", "FILE").
std::string PositionalName(const CLI::App& app) {
  for (const CLI::Option* option : app.get_options()) {
    if (option->get_positional()) return option->get_name();
  }
  return "FILE";
}

// Every name that an option of app answers to: "--check", "-q".
std::vector<std::string> KnownOptions(const CLI::App& app) {
  std::vector<std::string> names;
  for (const CLI::Option* option : app.get_options()) {
    if (!option->nonpositional()) continue;
    for (const std::string& name : option->get_lnames()) names.push_back("--" + name);
    for (const std::string& name : option->get_snames()) names.push_back("-" + name);
  }
  return names;
}

// The pieces one after another.
std::string Joined(std::initializer_list<std::string_view> pieces) {
  std::string text;
  for (std::string_view piece : pieces) text += piece;
  return text;
}

// What is wrong with the arguments before the parser sees them; "" when
// nothing is.
std::string RefusedArgument(const CLI::App& app, int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--") break;
    if (arg.size() < 2 || arg[0] != '-') continue;
    const std::size_t equals = arg.find('=');
    const std::string name = arg.substr(0, equals);
    const CLI::Option* option = OptionNamed(app, name);
    if (option == nullptr) {
      if (arg[1] == '-') return UnknownOption(name, KnownOptions(app));
      const std::string noun = PositionalName(app);
      return Joined({noun, " may not start with \"-\": write ./", arg, " or -- ", arg});
    }
    if (option->get_items_expected_max() == 0) {  // a flag
      if (equals != std::string::npos) return Joined({name, " takes no value: write ", name});
      continue;
    }
    if (equals != std::string::npos) {
      if (equals + 1 == arg.size()) return Joined({name, " needs a value: write ", name, "=VALUE"});
      continue;
    }
    // The next argument is this option's value, whatever it looks like.
    if (i + 1 < argc) {
      ++i;
      if (*argv[i] == '\0') return Joined({name, " needs a value: write ", name, "=VALUE"});
    }
  }
  return "";
}

}  // namespace

int UsageError(const CLI::App& app, const std::string& what, const std::string& usage) {
  WriteLine(std::cerr, app.get_name() + ": " + what);
  WriteLine(std::cerr, "Usage: " + app.get_name() + " " + usage + "  (--help for more)");
  std::cerr << std::flush;
  return kUsageError;
}

int ParseCommandLine(CLI::App& app, int argc, char** argv, const std::string& usage,
                     HelpText help) {
  // "/data/music.alb" is a file, on Windows too.
  app.allow_windows_style_options(false);
#ifdef _WIN32
  // No Windows file name holds "?": this is the help asked for.
  if (argc == 2 && std::string_view(argv[1]) == "/?") {
    WriteLines(std::cout, help());
    return 0;
  }
#endif
  if (const std::string why = RefusedArgument(app, argc, argv); !why.empty()) {
    return UsageError(app, why, usage);
  }
  try {
    app.parse(argc, argv);
    return -1;
  } catch (const CLI::CallForHelp&) {
    WriteLines(std::cout, help());
    return 0;
  } catch (const CLI::CallForVersion& e) {
    WriteLines(std::cout, e.what());
    return 0;
  } catch (const CLI::ParseError& e) {
    return UsageError(app, e.what(), usage);
  }
}

int RunCommand(const char* program, int argc, char** argv, CommandBody body) {
  LeaveStartUp();  // from here on every failure is caught below
  // Before anything is opened; with no null device nothing may be.
  if (!FillClosedStandardStreams()) return 1;
  try {
    PrepareProcess();
    // As UTF-8 on every platform (Windows: from the wide command line).
    CommandArguments arguments(argc, argv);
    return CheckOutput(program, body(arguments.argc(), arguments.argv()));
  } catch (...) {
    // "Out of memory" fits the string itself: saying it needs no memory.
    const std::string message = CurrentExceptionMessage();
    try {
      WriteLine(std::cerr, std::string(program) + ": " + message + ".");
      std::cerr << std::flush;
    } catch (...) {
      SayOutOfMemory(program);
    }
    return 1;
  }
}

}  // namespace zelvo
