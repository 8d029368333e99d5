// zelvo-dump: shows the records of collection files, field by field.
//
//   zelvo-dump [--format=table|csv|json] [--encoding=NAME] [--records=FROM-TO] FILE...
//
// The kind of each file comes from its extension, whatever its case: .ndx,
// .alb and .sng of the old version, .dx, .cd and .sg of the new one.
#include <cctype>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "cli/console.h"
#include "cli/dump.h"
#include "conversion/program_texts.h"

namespace {

// Turns a command line into a dump of collection files on standard output. Run ties its local
// variables to the options, lets the parse fill them, and then checks format, range and encoding
// in that order, so a wrong value ends as a usage error before DumpFiles is called. What was
// chosen travels on in one DumpOptions, whose defaults the help page also reads.
constexpr const char* kUsage =
    "[--format=table|csv|json] [--encoding=NAME] [--records=FROM-TO] FILE...";

std::string Help() {
  zelvo::HelpPage page;
  page.program = "zelvo-dump";
  // The same text as kUsage, which the command line object gets: an option added to one belongs in
  // the other too.
  page.usage = {"[--format=table|csv|json] [--encoding=NAME] [--records=FROM-TO] FILE..."};
  page.description =
      "Shows the records of Zelvo collection files, field by field. The kind of each FILE comes "
      "from its extension, in any case: the old files .ndx, .alb and .sng, the new files .dx, "
      ".cd and .sg. A FILE that starts with \"-\" is written ./-NAME.alb, or after --.";
  page.options = {
      {"    --format=FORMAT",
       "table (aligned columns, the default), csv (RFC 4180) or json (one object per line)"},
      {"    --encoding=NAME", "the 8-bit character set of the texts, " +
                                  std::string(zelvo::TextDecoder::kNames) + " (default " +
                                  zelvo::DumpOptions{}.encoding + ")"},
      {"    --records=FROM-TO", "the records to show: FROM-TO, FROM-, -TO or N"},
      zelvo::HelpOption("-h, --help"),
      zelvo::VersionOption(),
  };
  page.exit_statuses = {
      {"0", "every FILE was shown"},
      {"1",
       "a FILE could not be read, or the output could not be written; the lines on "
       "standard error say why"},
      zelvo::UsageErrorStatus(),
  };
  page.examples = {"zelvo-dump music.ndx", "zelvo-dump --format=csv --records=0-9 music.sg"};
  return zelvo::LayOutHelp(page);
}

int Run(int argc, char** argv) {
  zelvo::CommandLine line("zelvo-dump", kUsage, Help, "zelvo-dump " ZELVO_VERSION);
  std::vector<std::string> files;
  zelvo::DumpOptions options;
  std::string format = "table";
  std::string range;
  // The keys are in lower case because the lookup uses a lowered copy of the value: "CSV" becomes
  // "csv" and finds kCsv.
  const std::map<std::string, zelvo::DumpOptions::Format> formats{
      {"table", zelvo::DumpOptions::Format::kTable},
      {"csv", zelvo::DumpOptions::Format::kCsv},
      {"json", zelvo::DumpOptions::Format::kJson}};
  line.AddFiles("FILE", &files);
  line.AddOption("--format", &format);
  line.AddOption("--encoding", &options.encoding);
  line.AddOption("--records", &range);

  // Zero or more is an exit status that ends the command here; a negative value means go on, with
  // the variables above filled in.
  if (int status = line.Parse(argc, argv); status >= 0) return status;
  std::string lower = format;
  // std::tolower is undefined for a negative char, which a byte above 0x7F can be, hence the cast
  // to unsigned char.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (auto known = formats.find(lower); known != formats.end()) {
    options.format = known->second;
  } else {
    return line.UsageError("--format: not a format: " + format + " (table, csv or json)");
  }
  // An empty range, as when the option is not given, leaves from and to at their defaults.
  if (!range.empty() && !zelvo::ParseRecordRange(range, &options.from, &options.to)) {
    return line.UsageError("--records: not a range of record numbers: " + range);
  }
  try {
    // Made inside the try, so that an encoding name it refuses becomes a usage error.
    zelvo::TextDecoder decoder(options.encoding);
    options.width = zelvo::TerminalColumns(zelvo::StandardStream::kOutput);
    const bool shown =
        zelvo::DumpFiles(files, options, decoder, zelvo::StandardOutput(), zelvo::StandardError());
    // A reader that has had enough (| head, a pager left) ends the dump as
    // it ends any program on this platform.
    if (!zelvo::StandardOutput()) zelvo::EndIfOutputPipeClosed();
    return shown ? 0 : 1;
  } catch (const std::invalid_argument& e) {
    return line.UsageError(std::string("--encoding: ") + e.what());
  }
}

}  // namespace

int main(int argc, char** argv) { return zelvo::RunCommand("zelvo-dump", argc, argv, Run); }
