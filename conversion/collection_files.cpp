/*
 * Finds a collection file's layout by its extension and reads counted text out of raw record
 * bytes, both by the header's tables.
 */
#include "conversion/collection_files.h"

#include <algorithm>

#include "storage/path.h"

namespace zelvo {

const RecordLayout* LayoutOfFile(std::string_view path) {
  std::string name = BareFileName(path);
  // The last dot counts and stays in the extension, as in the table: "a.b.NDX" gives ".NDX", which
  // matches ".ndx".
  std::size_t dot = name.rfind('.');
  if (dot == std::string::npos) return nullptr;
  std::string_view extension = std::string_view(name).substr(dot);
  for (const RecordLayout& layout : kCollectionFiles) {
    if (EqualIgnoringAsciiCase(extension, layout.extension)) return &layout;
  }
  return nullptr;
}

std::string_view FieldText(const FieldLayout& field, const std::uint8_t* record, bool* overlong) {
  std::size_t length = record[field.offset];
  std::size_t capacity = field.Capacity();
  if (overlong != nullptr) *overlong = length > capacity;
  // The view points into record and lives no longer than it; at width 31, a length byte of 40
  // yields 30 characters.
  return std::string_view(reinterpret_cast<const char*>(record + field.offset + 1),
                          std::min(length, capacity));
}

}  // namespace zelvo
