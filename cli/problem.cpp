#include "cli/problem.h"

#include "storage/display_text.h"

namespace zelvo {

std::string ProblemLine(std::string_view path, const Problem& problem) {
  // Paths and our own words are UTF-8; messages and details may quote a
  // record's bytes.
  std::string line = EscapeControls(path);
  if (!problem.where.empty()) line += ": " + EscapeControls(problem.where);
  if (!problem.field.empty()) line += ": " + problem.field;
  line += ": " + DisplayText(problem.message);
  if (!problem.detail.empty()) line += " (" + DisplayText(problem.detail) + ")";
  return line + ".";
}

}  // namespace zelvo
