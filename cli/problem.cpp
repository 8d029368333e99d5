#include "cli/problem.h"

#include "storage/display_text.h"

namespace zelvo {

std::string ProblemLine(std::string_view path, const Problem& problem) {
  // Paths and our own words are UTF-8; messages and details may quote a
  // record's bytes.
  std::string line = EscapeControls(path);
  if (!problem.where.empty()) line += ": " + EscapeControls(problem.where);
  if (!problem.field.empty()) line += ": " + problem.field;
  std::string message = DisplayText(problem.message);
  if (!problem.detail.empty()) {
    // A message that ends in parentheses of its own takes the detail in
    // them: one pair, never two in a row.
    if (!message.empty() && message.back() == ')') {
      message.insert(message.size() - 1, "; " + DisplayText(problem.detail));
    } else {
      message += " (" + DisplayText(problem.detail) + ")";
    }
  }
  return line + ": " + message + ".";
}

std::string ProblemPlace(const Problem& problem) {
  std::string place = EscapeControls(problem.where);
  if (!problem.field.empty()) place += ", " + problem.field;
  if (!problem.detail.empty()) place += ": " + DisplayText(problem.detail);
  return place;
}

}  // namespace zelvo
