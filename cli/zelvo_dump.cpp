// zelvo-dump: shows the records of collection files, field by field.
//
//   zelvo-dump [--format=table|csv|json] [--encoding=NAME] [--records=FROM-TO] FILE...
//
// The kind of each file comes from its extension, whatever its case: .ndx,
// .alb and .sng of the old version, .dx, .cd and .sg of the new one.
#include <sys/ioctl.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <iostream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli/dump.h"

namespace {

std::size_t TerminalWidth() {
  winsize size{};
  if (::isatty(STDOUT_FILENO) != 1 || ::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

int UsageError(const std::string& what) {
  std::cerr << "zelvo-dump: " << what << "\n"
            << "Usage: zelvo-dump [--format=table|csv|json] [--encoding=NAME] "
               "[--records=FROM-TO] FILE...  (--help for more)\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{
      "Shows the records of Zelvo collection files, field by field.\n"
      "Old files: .ndx, .alb, .sng; new files: .dx, .cd, .sg (any case).",
      "zelvo-dump"};
  std::vector<std::string> files;
  zelvo::DumpOptions options;
  std::string range;
  const std::map<std::string, zelvo::DumpOptions::Format> formats{
      {"table", zelvo::DumpOptions::Format::kTable},
      {"csv", zelvo::DumpOptions::Format::kCsv},
      {"json", zelvo::DumpOptions::Format::kJson}};
  app.add_option("FILE", files, "a collection file")->required();
  app.add_option("--format", options.format,
                 "table (aligned columns), csv (RFC 4180) or json (one object per line)")
      ->transform(CLI::CheckedTransformer(formats, CLI::ignore_case));
  app.add_option("--encoding", options.encoding,
                 "the 8-bit character set of the texts, as iconv names it")
      ->capture_default_str();
  app.add_option("--records", range, "the records to show: FROM-TO, FROM-, -TO or N");
  app.set_version_flag("--version", "zelvo-dump " ZELVO_VERSION);

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    std::cout << app.help();
    return 0;
  } catch (const CLI::CallForVersion&) {
    std::cout << "zelvo-dump " ZELVO_VERSION "\n";
    return 0;
  } catch (const CLI::ParseError& e) {
    return UsageError(e.what());
  }
  if (!range.empty() && !zelvo::ParseRecordRange(range, &options.from, &options.to)) {
    return UsageError("--records: not a range of record numbers: " + range);
  }
  try {
    zelvo::TextDecoder decoder(options.encoding);
    options.width = TerminalWidth();
    return zelvo::DumpFiles(files, options, decoder, std::cout, std::cerr) ? 0 : 1;
  } catch (const std::invalid_argument& e) {
    return UsageError(std::string("--encoding: ") + e.what());
  }
}
