#include "cli/dump.h"

#include <algorithm>
#include <charconv>
#include <nlohmann/json.hpp>
#include <optional>
#include <system_error>

#include "cli/console.h"
#include "conversion/run_failure.h"
#include "storage/display_text.h"
#include "storage/errors.h"
#include "storage/record_file.h"

namespace zelvo {
namespace {

std::string Hex(const std::uint8_t* bytes, std::size_t n) {
  static const char kHex[] = "0123456789abcdef";
  std::string text;
  for (std::size_t i = 0; i < n; ++i) {
    text += kHex[bytes[i] >> 4];
    text += kHex[bytes[i] & 15];
  }
  return text;
}

void WriteCsvHeader(const RecordLayout& layout, Output& out) {
  out << "file,record";
  for (const FieldLayout& field : layout.fields) out << ',' << field.name;
  out << ",flags\r\n";
}

std::string JoinedFlags(const DumpedRecord& record) {
  std::string flags;
  for (const std::string& flag : record.flags) flags += (flags.empty() ? "" : "; ") + flag;
  return flags;
}

void WriteCsvRecord(const std::string& file, const DumpedRecord& record, Output& out) {
  out << CsvField(EscapeControls(file)) << ',' << record.number;
  for (const std::string& cell : record.cells) out << ',' << CsvField(EscapeControls(cell));
  out << ',' << CsvField(JoinedFlags(record)) << "\r\n";
}

// JSON escapes C0 controls itself; DEL and the C1 controls (UTF-8 7F and
// C2 80 to C2 9F, which only a string can hold) get the same \u escape, so
// that no line acts on a terminal.  The JSON keeps its meaning.
std::string EscapeC1(std::string json) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string::size_type at = 0;
  while ((at = json.find('\x7F', at)) != std::string::npos) {
    json.replace(at, 1, "\\u007f");
    at += 6;
  }
  at = 0;
  while ((at = json.find('\xC2', at)) != std::string::npos) {
    auto next = at + 1 < json.size() ? static_cast<unsigned char>(json[at + 1]) : 0;
    if (next < 0x80 || next > 0x9F) {
      ++at;
      continue;
    }
    const char escape[] = {'\\', 'u', '0', '0', kHex[next >> 4], kHex[next & 15]};
    json.replace(at, 2, escape, sizeof escape);
    at += sizeof escape;
  }
  return json;
}

void WriteJsonRecord(const RecordLayout& layout, const std::string& file,
                     const DumpedRecord& record, Output& out) {
  nlohmann::ordered_json object;
  // The name as the table and the CSV show it: a byte that is no UTF-8,
  // which a JSON string cannot hold, as \xHH.
  object["file"] = EscapeControls(file);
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
  out << EscapeC1(object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)) << '\n';
}

// Why a file of this kind is not shown; "" for a regular file.
std::string NotRegular(FileKind kind) {
  switch (kind) {
    case FileKind::kRegular: return "";
    case FileKind::kFolder: return "is a folder, not a file";
    case FileKind::kFifo: return "is a FIFO, not a regular file";
    case FileKind::kSocket: return "is a socket, not a regular file";
    case FileKind::kCharDevice: return "is a character device, not a regular file";
    case FileKind::kBlockDevice: return "is a block device, not a regular file";
    case FileKind::kOther: break;
  }
  return "is not a regular file";
}

// Opens path to be looked at, through links; "" when it is a regular file,
// else why it is not shown.  A name that is no regular file is not even
// opened, since an open can act on a device (a serial line hangs up and a
// tape rewinds when it is closed); what takes a file's place before the
// open (which does not wait) is refused by what its handle says.  Nothing
// but a regular file is ever read.
std::string OpenRegular(const std::string& path, std::uint32_t record_size, RecordFile* file) {
  if (std::string why = NotRegular(KindOfName(path)); !why.empty()) return why;
  AssignName(*file, path);
  OpenToRead(*file, record_size);
  std::optional<EInOutError> error = TakeIoError();
  if (!error) return "";
  const std::int32_t code = error->Code();
  if (code == io::kFileNotFound || code == io::kPathNotFound) return "no such file";
  switch (error->Source().refusal) {
    case OpenRefusal::kNotRegular: return NotRegular(FileKind::kOther);
    case OpenRefusal::kWildcard:
    case OpenRefusal::kNotUnicode: return "cannot be read: " + IoHint(code, error->Source());
    default: return "cannot be read: " + IoErrorMessage(code);
  }
}

enum class Shown { kWhole, kNot, kOutputFailed };

// The last record that a record number reaches.
constexpr std::int64_t kLastRecordNumber = 0x7FFFFFFF;

// Shows one file.
Shown DumpFile(const std::string& path, const DumpOptions& options, TextDecoder& decoder,
               const std::vector<StreamOnDisk>& streams, Output& out, Output& err) {
  const std::string shown_path = EscapeControls(path);
  const RecordLayout* layout = LayoutOfFile(path);
  if (layout == nullptr) {
    err << "zelvo-dump: " << shown_path
        << ": unknown kind of file: the name must end in .ndx, .alb, .sng, .dx, .cd or .sg\n";
    return Shown::kNot;
  }
  RecordFile in;  // only ever read: nothing of ours is lost if its close fails
  if (const std::string why = OpenRegular(path, layout->size, &in); !why.empty()) {
    err << "zelvo-dump: " << shown_path << ": " << why << "\n";
    return Shown::kNot;
  }
  // A file that the output goes into would grow while it is read; the
  // refusal goes to a stream that is not the file, if there is one.
  if (const char* stream = StreamThatIs(streams, in.id())) {
    bool out_is = false, err_is = false;
    for (const StreamOnDisk& each : streams) {
      if (!each.id.SameFileAs(in.id())) continue;
      (std::string_view(each.name) == "standard error" ? err_is : out_is) = true;
    }
    if (!(out_is && err_is)) {
      (err_is ? out : err) << "zelvo-dump: " << shown_path << ": is " << stream
                           << ": write the output to another file\n";
    }
    return Shown::kNot;
  }
  const std::size_t size = layout->size;
  // What the file holds now is what is shown: a file that grows while it
  // is read, or one that says it is empty while its reads go on (a file of
  // /proc), ends with the records it had; and only the records asked for
  // are read, from the first of them on.
  const std::int64_t held = FileSizeInBytes(in);
  if (std::optional<EInOutError> error = TakeIoError()) {
    err << "zelvo-dump: " << shown_path << ": cannot be read: " << error->Message() << "\n";
    return Shown::kNot;
  }
  const std::int64_t records = held / static_cast<std::int64_t>(size);
  const std::int64_t last = std::min({options.to, records - 1, kLastRecordNumber});
  std::string bytes(size, '\0');
  std::int64_t number = options.from;
  // A partial record at the end is told of when the records shown reach it.
  std::size_t partial =
      options.to >= records ? static_cast<std::size_t>(held % static_cast<std::int64_t>(size)) : 0;
  std::int64_t partial_number = records;
  bool first_csv = true;
  std::optional<TableWriter> table;
  if (options.format == DumpOptions::Format::kTable) {
    out << shown_path << ": " << layout->role_name << ", " << layout->name << " records of " << size
        << " bytes\n";
    table.emplace(*layout, options.width, out);
  }
  for (; out && number <= last; ++number) {
    // One record, one call, at its place in the file.
    SeekRecord(in, static_cast<std::int32_t>(number));
    ReadRecord(in, bytes.data());
    if (std::optional<EInOutError> error = TakeIoError()) {
      if (error->Code() == io::kReadBeyondEnd) {
        // The file was cut meanwhile: the read moved what it still holds.
        partial =
            static_cast<std::size_t>(in.position() - number * static_cast<std::int64_t>(size));
        partial_number = number;
        break;
      }
      out.Flush();
      err << "zelvo-dump: " << shown_path << ": cannot be read past record " << number << "\n";
      return Shown::kNot;
    }
    DumpedRecord record =
        DumpRecord(*layout, reinterpret_cast<const std::uint8_t*>(bytes.data()), number, decoder);
    switch (options.format) {
      case DumpOptions::Format::kTable: table->Add(record); break;
      case DumpOptions::Format::kCsv:
        if (first_csv) WriteCsvHeader(*layout, out);
        first_csv = false;
        WriteCsvRecord(path, record, out);
        break;
      case DumpOptions::Format::kJson: WriteJsonRecord(*layout, path, record, out); break;
    }
  }
  if (options.format == DumpOptions::Format::kCsv && first_csv) WriteCsvHeader(*layout, out);
  if (table) {
    table->Finish();
    out << "\n";
  }
  out.Flush();
  if (!out) return Shown::kOutputFailed;
  if (partial != 0) {
    err << "zelvo-dump: " << shown_path << ": ends in a partial record of " << partial
        << " bytes (record " << partial_number << " would need " << size << "), not shown\n";
  }
  return Shown::kWhole;
}

}  // namespace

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

TableWriter::TableWriter(const RecordLayout& layout, std::size_t width, Output& out)
    : out_(out), width_(width) {
  header_.emplace_back("record");
  for (const FieldLayout& field : layout.fields) header_.emplace_back(field.name);
  header_.emplace_back("flags");
  for (const std::string& name : header_) widths_.push_back(DisplayColumns(name));
  widths_.back() = 0;
  rows_.reserve(kBlockRecords);
}

void TableWriter::Add(const DumpedRecord& record) {
  std::vector<std::string> row{std::to_string(record.number)};
  for (const std::string& cell : record.cells) row.push_back(EscapeControls(cell));
  row.push_back(JoinedFlags(record));
  rows_.push_back(std::move(row));
  if (rows_.size() == kBlockRecords) WriteBlock();
}

void TableWriter::Finish() {
  if (!rows_.empty() || !header_written_) WriteBlock();
}

void TableWriter::WriteBlock() {
  const std::size_t flags = header_.size() - 1;
  bool widened = false;
  for (const auto& row : rows_) {
    for (std::size_t c = 0; c < row.size(); ++c) {
      std::size_t w = DisplayColumns(row[c]);
      if (c == flags && w != 0 && widths_[c] == 0) w = std::max(w, DisplayColumns(header_[c]));
      if (w > widths_[c]) {
        widths_[c] = w;
        widened = true;
      }
    }
  }
  const std::size_t columns = widths_[flags] == 0 ? flags : flags + 1;  // flags only once seen
  std::size_t total = 0;
  for (std::size_t c = 0; c < columns; ++c) total += widths_[c] + 2;

  auto pad = [](std::string& line, const std::string& text, std::size_t w) {
    line += text;
    line.append(w - DisplayColumns(text) + 2, ' ');
  };
  auto write_line = [&](const std::vector<std::string>& cells) {
    std::string line;
    for (std::size_t c = 0; c < columns; ++c) pad(line, cells[c], widths_[c]);
    line.erase(line.find_last_not_of(' ') + 1);
    out_ << line << '\n';
  };
  if (width_ == 0 || total <= width_ + 2) {
    if (!header_written_ || widened) write_line(header_);
    header_written_ = true;
    for (const auto& row : rows_) write_line(row);
  } else {
    // Too wide for the terminal: one line per field instead.
    std::size_t name_width = 0;
    for (std::size_t c = 1; c < columns; ++c) {
      name_width = std::max(name_width, DisplayColumns(header_[c]));
    }
    for (const auto& row : rows_) {
      out_ << "record " << row[0] << '\n';
      for (std::size_t c = 1; c < columns; ++c) {
        std::string line = "  ";
        pad(line, header_[c], name_width);
        out_ << line << row[c] << '\n';
      }
    }
    header_written_ = true;
  }
  rows_.clear();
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
               TextDecoder& decoder, Output& out, Output& err) {
  bool all_shown = true;
  const std::vector<StreamOnDisk> streams = StreamsOnDisk();
  for (const std::string& file : files) {
    switch (DumpFile(file, options, decoder, streams, out, err)) {
      case Shown::kWhole: break;
      case Shown::kNot: all_shown = false; break;
      case Shown::kOutputFailed: return false;
    }
  }
  return all_shown;
}

}  // namespace zelvo
