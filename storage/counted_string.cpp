/*
 * Substring search whose 1-based result leaves 0 free to mean that nothing was found.
 */
#include "storage/counted_string.h"

namespace zelvo {

std::int32_t PositionOf(std::string_view find, std::string_view text) {
  if (find.empty() || text.empty()) return 0;
  std::size_t at = text.find(find);
  return at == std::string_view::npos ? 0 : static_cast<std::int32_t>(at + 1);
}

}  // namespace zelvo
