/*
 * Turns the window's arguments into one decision, and builds the texts that the platform programs
 * print for it. Parsing does no output and never exits: the caller switches on the returned
 * action, then prints the help, version or error text. The functions share no state, so the texts
 * can be made in any order.
 */
#include "main/program_args.h"

#include <utility>

#include "conversion/program_texts.h"
#include "storage/display_text.h"

namespace zelvo {
namespace {

WindowCommandLine UsageErrorOf(std::string what) {
  return {WindowCommandLine::Action::kUsageError, std::nullopt, std::move(what)};
}

}  // namespace

WindowCommandLine ParseWindowArguments(const std::vector<std::string>& arguments, bool windows) {
  WindowCommandLine line;
  bool options_end = false;
  // The first argument that decides ends the scan: "--help a b" gives the help, but "a b --help"
  // is a usage error at "b".
  for (const std::string& arg : arguments) {
    if (!options_end && arg == "--") {
      options_end = true;
      continue;
    }
    // Tested apart from the options below, since "/?" has no leading "-" and would otherwise be
    // taken as FILE, as it is when windows is false.
    if (!options_end && windows && arg == "/?") return {WindowCommandLine::Action::kHelp, {}, {}};
    // A lone "-" is too short to be an option and becomes FILE; after the first "--", so does "-x"
    // or another "--".
    if (!options_end && arg.size() > 1 && arg.front() == '-') {
      if (arg == "--help" || arg == "-h") return {WindowCommandLine::Action::kHelp, {}, {}};
      if (arg == "--version") return {WindowCommandLine::Action::kVersion, {}, {}};
      const std::string shown = EscapeControls(arg);
      std::string what = UnknownOption(shown, {"--help", "-h", "--version"});
      what += " (a FILE that starts with \"-\" is written ./";
      what += shown;
      what += ")";
      return UsageErrorOf(what);
    }
    if (arg.empty()) return UsageErrorOf("FILE may not be empty");
    if (line.file) return UsageErrorOf("one FILE at a time: the window converts one collection");
    line.file = arg;
  }
  // With no FILE, action is still kWindow and file is empty.
  return line;
}

std::string WindowHelpText(bool windows) {
  HelpPage page;
  page.program = kWindowProgram;
  page.usage = {"[FILE]"};
  page.description =
      "Opens the Zelvo Convertor window, which converts a Zelvo collection of version 1.0x/1.1x "
      "to version 1.2x: \"Browse\" asks for a file of the collection, normally its album file "
      "(NAME.alb), and the new files (NAME.dx, .cd, .sg) are written beside the old ones. With "
      "FILE, that file's collection is converted at once, as if FILE had been chosen with "
      "\"Browse\". A FILE that starts with \"-\" is written ./-NAME.alb, or after --.\n\n"
      "The window needs a graphical display; zelvo-convert converts without one.";
  page.options = {HelpOption(windows ? "-h, --help, /?" : "-h, --help"), VersionOption()};
  page.exit_statuses = {
      {"0", "the window was closed"},
      {"1", "the window could not be shown: no graphical display"},
      UsageErrorStatus(),
  };
  page.examples = {std::string(kWindowProgram) + " music.alb"};
  return LayOutHelp(page);
}

std::string WindowVersionText(const std::string& version) {
  // The std::string comes first because two character arrays cannot be joined with +.
  return std::string(kWindowProgram) + " " + version + "\n";
}

std::string WindowUsageErrorText(const std::string& error) {
  return std::string(kWindowProgram) + ": " + error + "\nUsage: " + kWindowProgram +
         " [FILE]  (--help for more)\n";
}

}  // namespace zelvo
