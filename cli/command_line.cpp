#include "cli/command_line.h"

#include <getopt.h>

#include <initializer_list>
#include <string_view>
#include <utility>

#include "cli/console.h"
#include "conversion/program_texts.h"
#include "storage/errors.h"
#include "storage/os.h"

namespace zelvo {
namespace {

// getopt_long's code of the option at entry i that has no short name: past
// every character a short name may be.
constexpr int kFirstLongCode = 256;

// The pieces one after another.
std::string Joined(std::initializer_list<std::string_view> pieces) {
  std::string text;
  for (std::string_view piece : pieces) text += piece;
  return text;
}

std::string NeedsValue(const std::string& name) {
  return Joined({name, " needs a value: write ", name, "=VALUE"});
}

}  // namespace

CommandLine::CommandLine(const char* program, const char* usage, HelpText help, std::string version)
    : program_(program), usage_(usage), help_(help), version_(std::move(version)) {
  AddFlag("--help", 'h', &help_asked_);
  AddFlag("--version", '\0', &version_asked_);
}

void CommandLine::AddFlag(const char* name, char short_name, bool* value) {
  entries_.push_back({name, short_name, value, nullptr});
}

void CommandLine::AddOption(const char* name, std::string* value) {
  entries_.push_back({name, '\0', nullptr, value});
}

void CommandLine::AddFiles(const char* name, std::vector<std::string>* files) {
  files_name_ = name;
  files_ = files;
}

const CommandLine::Entry* CommandLine::Named(const std::string& name) const {
  for (const Entry& entry : entries_) {
    if (name == entry.name) return &entry;
    if (entry.short_name != '\0' && name.size() == 2 && name[0] == '-' &&
        name[1] == entry.short_name) {
      return &entry;
    }
  }
  return nullptr;
}

std::string CommandLine::RefusedArgument(int argc, char** argv) const {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--") break;
    if (arg.size() < 2 || arg[0] != '-') continue;
    const std::size_t equals = arg.find('=');
    const std::string name = arg.substr(0, equals);
    const Entry* entry = Named(name);
    if (entry == nullptr) {
      if (arg[1] == '-') {
        std::vector<std::string> known;
        for (const Entry& e : entries_) {
          known.push_back(e.name);
          if (e.short_name != '\0') known.push_back({'-', e.short_name});
        }
        return UnknownOption(name, known);
      }
      return Joined({files_name_, " may not start with \"-\": write ./", arg, " or -- ", arg});
    }
    if (entry->flag != nullptr) {
      if (equals != std::string::npos) return Joined({name, " takes no value: write ", name});
      continue;
    }
    if (equals != std::string::npos) {
      if (equals + 1 == arg.size()) return NeedsValue(name);
      continue;
    }
    // The next argument is this option's value, whatever it looks like.
    if (i + 1 == argc || *argv[++i] == '\0') return NeedsValue(name);
  }
  return "";
}

int CommandLine::UsageError(const std::string& what) const {
  WriteLine(StandardError(), Joined({program_, ": ", what}));
  WriteLine(StandardError(), Joined({"Usage: ", program_, " ", usage_, "  (--help for more)"}));
  StandardError().Flush();
  return kUsageError;
}

int CommandLine::Parse(int argc, char** argv) {
#ifdef _WIN32
  // No Windows file name holds "?": this is the help asked for.
  if (argc == 2 && std::string_view(argv[1]) == "/?") {
    WriteLines(StandardOutput(), help_());
    return 0;
  }
#endif
  if (const std::string why = RefusedArgument(argc, argv); !why.empty()) return UsageError(why);

  // A leading "-" hands every file back in its place, so that options may
  // follow files whatever POSIXLY_CORRECT says.
  std::string shorts = "-";
  std::vector<option> longs;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    const Entry& entry = entries_[i];
    const int code =
        entry.short_name != '\0' ? entry.short_name : kFirstLongCode + static_cast<int>(i);
    if (entry.short_name != '\0') shorts += entry.short_name;
    longs.push_back({entry.name.c_str() + 2,
                     entry.flag != nullptr ? no_argument : required_argument, nullptr, code});
  }
  longs.push_back({nullptr, 0, nullptr, 0});

  std::vector<std::string> files;
  std::string twice;
  std::vector<bool> given(entries_.size());
  opterr = 0;  // every refusal is said above, in the command's words
  optind = 0;  // from the start, whatever parsed before
  for (int code; (code = getopt_long(argc, argv, shorts.c_str(), longs.data(), nullptr)) != -1;) {
    if (code == 1) {
      files.emplace_back(optarg);
      continue;
    }
    std::size_t i = 0;
    while (i < entries_.size() && longs[i].val != code) ++i;
    if (i == entries_.size()) {  // nothing the check above lets through
      return UsageError(Joined({"cannot read the argument ", argv[optind - 1]}));
    }
    if (entries_[i].flag != nullptr) {
      *entries_[i].flag = true;
      continue;
    }
    if (given[i] && twice.empty()) twice = entries_[i].name + " may be given only once";
    given[i] = true;
    *entries_[i].value = optarg;
  }
  // What follows "--" is files, all of it.
  for (; optind < argc; ++optind) files.emplace_back(argv[optind]);

  if (help_asked_) {
    WriteLines(StandardOutput(), help_());
    return 0;
  }
  if (version_asked_) {
    WriteLines(StandardOutput(), version_);
    return 0;
  }
  if (!twice.empty()) return UsageError(twice);
  if (files.empty()) return UsageError(Joined({files_name_, " is required"}));
  *files_ = std::move(files);
  return -1;
}

int RunCommand(const char* program, int argc, char** argv, CommandBody body) {
  // What is thrown is caught below; an exception that finds no memory to be
  // made is memory run short too.
  KeepStartUpWatch();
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
      WriteLine(StandardError(), std::string(program) + ": " + message + ".");
      StandardError().Flush();
    } catch (...) {
      SayOutOfMemory(program);
    }
    return 1;
  }
}

}  // namespace zelvo
