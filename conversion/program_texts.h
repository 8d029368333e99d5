// The texts every program of the collection's tools prints about itself:
// its help page, laid out one way for all of them, and what a mistyped
// option is answered with.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zelvo {

// The width a help page fits: a terminal's least.
inline constexpr std::size_t kHelpColumns = 80;

struct HelpEntry {
  std::string name;  // "-q, --quiet", "0"
  std::string text;  // what it does or means
};

// A program's help, in the order a page shows it.
struct HelpPage {
  std::string program;             // "zelvo-convert"
  std::vector<std::string> usage;  // each a way to call it, without the program's name
  std::string description;         // paragraphs parted by "\n\n"
  std::vector<HelpEntry> options;
  std::vector<HelpEntry> exit_statuses;
  std::vector<std::string> examples;  // whole command lines
};

// The page as lines of at most kHelpColumns, each ending in "\n": the usage
// first ("Usage: P ..." and "  or:  P ..."), then the description, the
// options, the exit statuses and the examples, each text wrapped at words
// and indented under its own column.
std::string LayOutHelp(const HelpPage& page);

// The lines that each program's --help and --version entries say.
HelpEntry HelpOption(std::string_view names);
HelpEntry VersionOption();
// The exit status of a usage error, as every program says it.
HelpEntry UsageErrorStatus();

// "unknown option '--chek'; did you mean '--check'?": typed is what the
// user wrote (its name part, before any "="); known are the program's
// options.  The closest is named when it is one or two edits away, or
// typed starts it.
std::string UnknownOption(std::string_view typed, const std::vector<std::string>& known);

}  // namespace zelvo
