// The fields of the six record kinds, by name, for tools that show or
// compare records field by field.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace zelvo {

struct FieldLayout {
  enum class Kind {
    kText,   // a counted string: one length byte, then `capacity` characters
    kByte,   // one byte, shown as a number
    kBytes,  // reserved bytes, always zero when the conversion writes them
  };
  std::string_view name;
  std::size_t offset;
  std::size_t width;  // bytes in the record
  Kind kind;

  std::size_t Capacity() const { return kind == Kind::kText ? width - 1 : width; }
};

struct RecordLayout {
  std::string_view name;       // "IndexRecord", "AlbumRecord10", ...
  std::string_view extension;  // ".ndx", ".alb", ...
  std::string_view role;       // "old index file", ...
  std::size_t size;
  std::span<const FieldLayout> fields;
};

const RecordLayout& NewIndexLayout();
const RecordLayout& NewAlbumLayout();
const RecordLayout& NewSongLayout();

// The layout of a file by its extension, whatever its case; nullptr for an
// extension that is none of the six.
const RecordLayout* LayoutOfFile(std::string_view path);

// A text field's characters: the length byte's count, never more than the
// field holds.  *overlong (when given) tells whether the length byte exceeds
// the capacity.  REQUIRES: field.kind is kText; record holds the layout's size.
std::string_view FieldText(const FieldLayout& field, const std::uint8_t* record,
                           bool* overlong = nullptr);

}  // namespace zelvo
