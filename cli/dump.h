// zelvo-dump: the records of any of the six collection files, field by field.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "cli/output_lines.h"
#include "cli/text_decoder.h"
#include "conversion/collection_files.h"

namespace zelvo {

struct DumpOptions {
  enum class Format { kTable, kCsv, kJson };
  Format format = Format::kTable;
  std::string encoding = "WINDOWS-1252";
  std::int64_t from = 0;  // the first and last record numbers shown
  std::int64_t to = std::numeric_limits<std::int64_t>::max();
  std::size_t width = 0;  // the terminal's columns; 0 when there is no limit
};

// Parses "FROM-TO", "FROM-", "-TO" or "N" (record numbers, inclusive).
bool ParseRecordRange(std::string_view text, std::int64_t* from, std::int64_t* to);

// One record as the dump shows it: a cell per field, in file order, and what
// is wrong with it ("AlbumText2: length byte 60 exceeds 50").
struct DumpedRecord {
  std::int64_t number = 0;
  std::vector<std::string> cells;  // UTF-8
  std::vector<std::string> flags;
};
DumpedRecord DumpRecord(const RecordLayout& layout, const std::uint8_t* record, std::int64_t number,
                        TextDecoder& decoder);

// Writes the records of each file to out in the chosen format, reading the
// file through the OS layer (storage/os.h) a record at a time; a file that
// is missing, not a regular file (a folder, FIFO, socket or device, also
// behind a symbolic link: none of them is opened) or of an unknown kind, or
// that ends in a partial record, is reported on err ("zelvo-dump: FILE: ...").
// Returns false when a file could not be shown, and stops at once, without
// reading further, when out fails (the caller reports that).
bool DumpFiles(const std::vector<std::string>& files, const DumpOptions& options,
               TextDecoder& decoder, Output& out, Output& err);

// A table of records with aligned columns, written a block of records at a
// time so that memory does not grow with the file.  Each column is as wide as
// its widest cell so far; the header line comes first and again before a
// block that widens a column (or brings the first flags).  Once the table is
// wider than width (0: no limit), each record goes one "field value" line
// each instead.  Control characters in cells are written as \xHH.
class TableWriter {
 public:
  static constexpr std::size_t kBlockRecords = 1024;

  TableWriter(const RecordLayout& layout, std::size_t width, Output& out);
  // Writes the block when it is full.
  void Add(const DumpedRecord& record);
  // Writes the records not yet written.
  void Finish();

 private:
  void WriteBlock();

  Output& out_;
  std::size_t width_;
  std::vector<std::string> header_;  // "record", the field names, "flags"
  std::vector<std::size_t> widths_;  // one per header cell; flags 0 until a record has one
  bool header_written_ = false;
  std::vector<std::vector<std::string>> rows_;  // the block's cells as shown
};

// One CSV field as RFC 4180 has it: quoted when it holds a comma, a quote or
// a line break, quotes doubled.
std::string CsvField(std::string_view value);

}  // namespace zelvo
