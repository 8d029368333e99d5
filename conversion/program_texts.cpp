/*
 * Builds help pages as text and words the reply to a mistyped option. LayOutHelp grows one string
 * from top to bottom: a caller puts the lead text of a line into it, then hands the wrapping
 * helper the columns already used. UnknownOption picks its suggestion by edit distance, with a
 * shortcut for typed prefixes. Nothing is kept between calls.
 */
#include "conversion/program_texts.h"

#include <algorithm>

namespace zelvo {
namespace {

// Appends text wrapped at words to lines of at most kHelpColumns: the first
// line after first (already in out, first.size() columns wide), the others
// indented by indent spaces.  A word longer than a line stands alone.
void AppendWrapped(std::string& out, std::size_t used, std::size_t indent, std::string_view text) {
  std::size_t column = used;
  bool line_empty = true;
  while (!text.empty()) {
    const std::size_t space = text.find(' ');
    const std::string_view word = text.substr(0, space);
    text = space == std::string_view::npos ? std::string_view() : text.substr(space + 1);
    // Repeated spaces give empty words; skipping them leaves one space between words.
    if (word.empty()) continue;
    // The 1 is the space before the word: at column 75 a four-letter word ends at exactly 80 and
    // stays, a five-letter one wraps. Without the line_empty test an overlong word could leave a
    // blank line above it.
    if (!line_empty && column + 1 + word.size() > kHelpColumns) {
      out += "\n" + std::string(indent, ' ');
      column = indent;
      line_empty = true;
    }
    if (!line_empty) {
      out += ' ';
      ++column;
    }
    out += word;
    column += word.size();
    line_empty = false;
  }
  out += "\n";
}

void AppendEntries(std::string& out, const char* heading, const std::vector<HelpEntry>& entries) {
  if (entries.empty()) return;
  std::size_t width = 0;
  for (const HelpEntry& entry : entries) width = std::max(width, entry.name.size());
  out += "\n" + std::string(heading) + ":\n";
  for (const HelpEntry& entry : entries) {
    // With names of 2 and 4 characters, width is 4 and the padding 4 and 2, so both texts start at
    // column 8.
    std::string line = "  " + entry.name + std::string(width - entry.name.size() + 2, ' ');
    out += line;
    AppendWrapped(out, line.size(), line.size(), entry.text);
  }
}

// The edits (insertions, deletions, changes) that make a into b.
std::size_t Distance(std::string_view a, std::string_view b) {
  // One row of the edit table is enough: after round i, row[j] is the distance from the first i
  // characters of a to the first j of b.
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      // Saved before row[j] is overwritten, since the next column needs the previous round's value
      // as its diagonal.
      const std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

}  // namespace

std::string LayOutHelp(const HelpPage& page) {
  std::string out;
  for (std::size_t i = 0; i < page.usage.size(); ++i) {
    // Both leads are seven columns wide, so the program names line up.
    std::string lead = (i == 0 ? "Usage: " : "  or:  ") + page.program + " ";
    out += lead;
    AppendWrapped(out, lead.size(), lead.size() + 2, page.usage[i]);
  }
  std::string_view rest = page.description;
  while (!rest.empty()) {
    const std::size_t end = rest.find("\n\n");
    out += "\n";
    AppendWrapped(out, 0, 0, rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 2);
  }
  AppendEntries(out, "Options", page.options);
  AppendEntries(out, "Exit status", page.exit_statuses);
  if (!page.examples.empty()) {
    out += "\nExamples:\n";
    for (const std::string& example : page.examples) {
      out += "  ";
      AppendWrapped(out, 2, 4, example);
    }
  }
  return out;
}

HelpEntry HelpOption(std::string_view names) {
  return {std::string(names), "show this help and exit"};
}

// The four spaces take the place of a short form such as "-q, ".
HelpEntry VersionOption() { return {"    --version", "show the version and exit"}; }

HelpEntry UsageErrorStatus() { return {"2", "the command line is wrong; nothing was opened"}; }

std::string UnknownOption(std::string_view typed, const std::vector<std::string>& known) {
  std::string text = "unknown option '" + std::string(typed) + "'";
  const std::string* closest = nullptr;
  std::size_t best = 3;  // at most two edits away
  for (const std::string& option : known) {
    // "--ver" is four edits from "--version" but counts as one. The length test keeps a bare "--"
    // from matching every long option.
    const bool starts = typed.size() > 2 && option.size() > typed.size() &&
                        option.compare(0, typed.size(), typed) == 0;
    const std::size_t distance = starts ? 1 : Distance(typed, option);
    // On a tie the option listed first in known wins.
    if (distance < best) {
      best = distance;
      closest = &option;
    }
  }
  if (closest != nullptr) text += "; did you mean '" + *closest + "'?";
  return text;
}

}  // namespace zelvo
