#include "cli/dump.h"

#include <iconv.h>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <system_error>

namespace zelvo {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// Columns that a UTF-8 text takes: one per code point.
std::size_t DisplayWidth(std::string_view text) {
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

// Control characters would break a line or a column; they are shown as \xNN.
std::string Printable(std::string_view text) {
  static const char kHex[] = "0123456789abcdef";
  std::string shown;
  for (char c : text) {
    auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f) {
      shown += "\\x";
      shown += kHex[u >> 4];
      shown += kHex[u & 15];
    } else {
      shown += c;
    }
  }
  return shown;
}

std::string Hex(const std::uint8_t* bytes, std::size_t n) {
  static const char kHex[] = "0123456789abcdef";
  std::string text;
  for (std::size_t i = 0; i < n; ++i) {
    text += kHex[bytes[i] >> 4];
    text += kHex[bytes[i] & 15];
  }
  return text;
}

void WriteCsvHeader(const RecordLayout& layout, std::ostream& out) {
  out << "file,record";
  for (const FieldLayout& field : layout.fields) out << ',' << field.name;
  out << ",flags\r\n";
}

void WriteCsvRecord(const std::string& file, const DumpedRecord& record, std::ostream& out) {
  out << CsvField(file) << ',' << record.number;
  for (const std::string& cell : record.cells) out << ',' << CsvField(Printable(cell));
  std::string flags;
  for (const std::string& flag : record.flags) flags += (flags.empty() ? "" : "; ") + flag;
  out << ',' << CsvField(flags) << "\r\n";
}

void WriteJsonRecord(const RecordLayout& layout, const std::string& file,
                     const DumpedRecord& record, std::ostream& out) {
  nlohmann::ordered_json object;
  object["file"] = file;
  object["record"] = record.number;
  for (std::size_t f = 0; f < layout.fields.size(); ++f) {
    const FieldLayout& field = layout.fields[f];
    if (field.kind == FieldLayout::Kind::kByte) {
      object[std::string(field.name)] = std::stoi(record.cells[f]);
    } else {
      object[std::string(field.name)] = record.cells[f];
    }
  }
  if (!record.flags.empty()) object["flags"] = record.flags;
  out << object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
}

// Shows one file; returns false when it could not be read at all.
bool DumpFile(const std::string& path, const DumpOptions& options, TextDecoder& decoder,
              std::ostream& out, std::ostream& err) {
  const RecordLayout* layout = LayoutOfFile(path);
  if (layout == nullptr) {
    err << "zelvo-dump: " << path
        << ": unknown kind of file: the name must end in .ndx, .alb, .sng, .dx, .cd or .sg\n";
    return false;
  }
  std::error_code error;
  if (std::filesystem::is_directory(path, error)) {
    err << "zelvo-dump: " << path << ": is a folder, not a file\n";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    bool exists = std::filesystem::exists(path, error);
    err << "zelvo-dump: " << path << ": " << (exists ? "cannot be read" : "no such file") << "\n";
    return false;
  }
  const std::size_t size = layout->size;
  std::string bytes(size, '\0');
  std::vector<DumpedRecord> table;
  std::int64_t number = 0;
  std::size_t partial = 0;
  bool first_csv = true;
  if (options.format == DumpOptions::Format::kTable) {
    out << path << ": " << layout->role << ", " << layout->name << " records of " << size
        << " bytes\n";
  }
  while (true) {
    in.read(bytes.data(), static_cast<std::streamsize>(size));
    auto got = static_cast<std::size_t>(in.gcount());
    if (got < size) {
      partial = got;
      break;
    }
    if (number >= options.from && number <= options.to) {
      DumpedRecord record =
          DumpRecord(*layout, reinterpret_cast<const std::uint8_t*>(bytes.data()), number, decoder);
      switch (options.format) {
        case DumpOptions::Format::kTable: table.push_back(std::move(record)); break;
        case DumpOptions::Format::kCsv:
          if (first_csv) WriteCsvHeader(*layout, out);
          first_csv = false;
          WriteCsvRecord(path, record, out);
          break;
        case DumpOptions::Format::kJson: WriteJsonRecord(*layout, path, record, out); break;
      }
    }
    if (number == options.to) break;  // nothing after it is shown
    ++number;
  }
  if (options.format == DumpOptions::Format::kCsv && first_csv) WriteCsvHeader(*layout, out);
  if (options.format == DumpOptions::Format::kTable) {
    WriteTable(*layout, table, options.width, out);
    out << "\n";
  }
  if (partial != 0) {
    err << "zelvo-dump: " << path << ": ends in a partial record of " << partial
        << " bytes (record " << number << " would need " << size << "), not shown\n";
  }
  out << std::flush;
  return true;
}

}  // namespace

TextDecoder::TextDecoder(const std::string& encoding) {
  iconv_t cd = ::iconv_open("UTF-8", encoding.c_str());
  // iconv_open reports failure as the handle -1.
  if (cd == reinterpret_cast<iconv_t>(-1)) {  // NOLINT(performance-no-int-to-ptr)
    throw std::invalid_argument("unknown encoding " + encoding);
  }
  cd_ = cd;
}

TextDecoder::~TextDecoder() { ::iconv_close(static_cast<iconv_t>(cd_)); }

std::string TextDecoder::Decode(std::string_view bytes) {
  auto cd = static_cast<iconv_t>(cd_);
  std::string result;
  // Room enough for any character of an 8-bit set, so that a failure can
  // only mean a byte that the set leaves undefined.
  std::string buffer(bytes.size() * 4 + 8, '\0');
  std::string input(bytes);
  char* in = input.data();
  std::size_t in_left = input.size();
  while (in_left > 0) {
    char* out = buffer.data();
    std::size_t out_left = buffer.size();
    std::size_t done = ::iconv(cd, &in, &in_left, &out, &out_left);
    result.append(buffer.data(), buffer.size() - out_left);
    if (done == static_cast<std::size_t>(-1)) {
      result += kReplacement;
      ++in;
      --in_left;
      ::iconv(cd, nullptr, nullptr, nullptr, nullptr);  // back to the initial state
    }
  }
  char* out = buffer.data();
  std::size_t out_left = buffer.size();
  ::iconv(cd, nullptr, nullptr, &out, &out_left);
  result.append(buffer.data(), buffer.size() - out_left);
  return result;
}

bool ParseRecordRange(std::string_view text, std::int64_t* from, std::int64_t* to) {
  auto number = [](std::string_view digits, std::int64_t* value) {
    if (digits.empty()) return false;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), *value);
    return error == std::errc() && end == digits.data() + digits.size() && *value >= 0;
  };
  std::size_t dash = text.find('-');
  if (dash == std::string_view::npos) {
    if (!number(text, from)) return false;
    *to = *from;
    return true;
  }
  std::string_view a = text.substr(0, dash), b = text.substr(dash + 1);
  if (a.empty() && b.empty()) return false;
  *from = 0;
  *to = std::numeric_limits<std::int64_t>::max();
  if (!a.empty() && !number(a, from)) return false;
  if (!b.empty() && !number(b, to)) return false;
  return *from <= *to;
}

DumpedRecord DumpRecord(const RecordLayout& layout, const std::uint8_t* record, std::int64_t number,
                        TextDecoder& decoder) {
  DumpedRecord dumped;
  dumped.number = number;
  for (const FieldLayout& field : layout.fields) {
    const std::uint8_t* bytes = record + field.offset;
    switch (field.kind) {
      case FieldLayout::Kind::kText: {
        bool overlong = false;
        dumped.cells.push_back(decoder.Decode(FieldText(field, record, &overlong)));
        if (overlong) {
          dumped.flags.push_back(std::string(field.name) + ": length byte " +
                                 std::to_string(bytes[0]) + " exceeds " +
                                 std::to_string(field.Capacity()));
        }
        break;
      }
      case FieldLayout::Kind::kByte: dumped.cells.push_back(std::to_string(bytes[0])); break;
      case FieldLayout::Kind::kBytes: {
        bool zero = std::all_of(bytes, bytes + field.width, [](std::uint8_t b) { return b == 0; });
        dumped.cells.push_back(zero ? "zero" : Hex(bytes, field.width));
        if (!zero) dumped.flags.push_back(std::string(field.name) + ": not zero");
        break;
      }
    }
  }
  return dumped;
}

void WriteTable(const RecordLayout& layout, const std::vector<DumpedRecord>& records,
                std::size_t width, std::ostream& out) {
  bool any_flags = std::any_of(records.begin(), records.end(),
                               [](const DumpedRecord& r) { return !r.flags.empty(); });
  std::vector<std::string> header{"record"};
  for (const FieldLayout& field : layout.fields) header.emplace_back(field.name);
  if (any_flags) header.emplace_back("flags");

  std::vector<std::vector<std::string>> rows;
  for (const DumpedRecord& record : records) {
    std::vector<std::string> row{std::to_string(record.number)};
    for (const std::string& cell : record.cells) row.push_back(Printable(cell));
    if (any_flags) {
      std::string flags;
      for (const std::string& flag : record.flags) flags += (flags.empty() ? "" : "; ") + flag;
      row.push_back(flags);
    }
    rows.push_back(std::move(row));
  }

  std::vector<std::size_t> widths;
  widths.reserve(header.size());
  for (const std::string& name : header) widths.push_back(DisplayWidth(name));
  for (const auto& row : rows) {
    for (std::size_t c = 0; c < row.size(); ++c)
      widths[c] = std::max(widths[c], DisplayWidth(row[c]));
  }
  std::size_t total = 0;
  for (std::size_t w : widths) total += w + 2;

  auto pad = [&](const std::string& text, std::size_t w) {
    return text + std::string(w - DisplayWidth(text), ' ');
  };
  if (width == 0 || total <= width + 2) {
    for (const auto& line : {header}) {
      std::string text;
      for (std::size_t c = 0; c < line.size(); ++c) text += pad(line[c], widths[c]) + "  ";
      text.erase(text.find_last_not_of(' ') + 1);
      out << text << '\n';
    }
    for (const auto& row : rows) {
      std::string text;
      for (std::size_t c = 0; c < row.size(); ++c) text += pad(row[c], widths[c]) + "  ";
      text.erase(text.find_last_not_of(' ') + 1);
      out << text << '\n';
    }
    return;
  }
  // Too wide for the terminal: one line per field instead.
  std::size_t name_width = 0;
  for (std::size_t c = 1; c < header.size(); ++c) {
    name_width = std::max(name_width, DisplayWidth(header[c]));
  }
  for (const auto& row : rows) {
    out << "record " << row[0] << '\n';
    for (std::size_t c = 1; c < row.size(); ++c) {
      out << "  " << pad(header[c], name_width) << "  " << row[c] << '\n';
    }
  }
}

std::string CsvField(std::string_view value) {
  if (value.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(value);
  std::string quoted = "\"";
  for (char c : value) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

bool DumpFiles(const std::vector<std::string>& files, const DumpOptions& options,
               TextDecoder& decoder, std::ostream& out, std::ostream& err) {
  bool all_shown = true;
  for (const std::string& file : files) {
    if (!DumpFile(file, options, decoder, out, err)) all_shown = false;
  }
  return all_shown;
}

}  // namespace zelvo
