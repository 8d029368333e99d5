// zelvo-dump: shows the records of collection files, field by field.
//
//   zelvo-dump [--format=table|csv|json] [--encoding=NAME] [--records=FROM-TO] FILE...
//
// The kind of each file comes from its extension, whatever its case: .ndx,
// .alb and .sng of the old version, .dx, .cd and .sg of the new one.
#include <cstdio>
#include <iostream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "cli/console.h"
#include "cli/dump.h"
#include "storage/display_text.h"

namespace {

constexpr const char* kUsage =
    "[--format=table|csv|json] [--encoding=NAME] [--records=FROM-TO] FILE...";

// A collection file named with a leading "-" (before any "--"), which would
// otherwise be taken for an option; nullptr when there is none.
const char* FileLikeOption(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--") break;
    if (arg.size() > 1 && arg[0] == '-' && arg[1] != '-' && zelvo::LayoutOfFile(arg) != nullptr) {
      return argv[i];
    }
  }
  return nullptr;
}

int Run(int argc, char** argv) {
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
                 std::string("the 8-bit character set of the texts, ") +
                     zelvo::TextDecoder::kNames)
      ->capture_default_str();
  app.add_option("--records", range, "the records to show: FROM-TO, FROM-, -TO or N");
  app.set_version_flag("--version", "zelvo-dump " ZELVO_VERSION);

  if (const char* file = FileLikeOption(argc, argv); file != nullptr) {
    const std::string shown = zelvo::EscapeControls(file);
    return zelvo::UsageError(
        app, "FILE may not start with \"-\": write ./" + shown + " or -- " + shown, kUsage);
  }
  if (int status = zelvo::ParseCommandLine(app, argc, argv, kUsage); status >= 0) return status;
  if (!range.empty() && !zelvo::ParseRecordRange(range, &options.from, &options.to)) {
    return zelvo::UsageError(app, "--records: not a range of record numbers: " + range, kUsage);
  }
  try {
    zelvo::TextDecoder decoder(options.encoding);
    options.width = zelvo::TerminalColumns(zelvo::StandardStream::kOutput);
    return zelvo::DumpFiles(files, options, decoder, std::cout, std::cerr) ? 0 : 1;
  } catch (const std::invalid_argument& e) {
    return zelvo::UsageError(app, std::string("--encoding: ") + e.what(), kUsage);
  }
}

}  // namespace

int main(int argc, char** argv) {
  zelvo::PrepareProcess();
  return zelvo::CheckOutput("zelvo-dump", Run(argc, argv));
}
