// zelvo-convert: converts collections without a window.
//
//   zelvo-convert [--quiet] PATH...
//   zelvo-convert --check PATH...
//   zelvo-convert --verify PATH...
//   zelvo-convert --salvage [--check | --verify] PATH...
//
// Each PATH names a file of a collection (normally its album file); the
// collection in PATH's folder is converted exactly as the window does it,
// checked for what would stop a conversion, or compared with the new files
// that a conversion left.  --salvage converts (checks, verifies) what can
// be converted of a damaged collection, leaving out the index records whose
// own numbers name nothing that the old files hold, and accounts for each.
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "cli/console.h"
#include "cli/run_paths.h"
#include "conversion/program_texts.h"

namespace {

constexpr const char* kUsage = "[--salvage] [--quiet | --check | --verify] PATH...";

std::string Help() {
  zelvo::HelpPage page;
  page.program = "zelvo-convert";
  page.usage = {"[--quiet] [--salvage] PATH...", "--check [--salvage] PATH...",
                "--verify [--salvage] PATH..."};
  page.description =
      "Converts Zelvo collections of version 1.0x/1.1x to version 1.2x. Each PATH names a file "
      "of a collection, normally its album file (NAME.alb); the collection's three old files "
      "(NAME.ndx, .alb, .sng) are read and three new ones (NAME.dx, .cd, .sg) are written "
      "beside them. The old files are never written. A PATH that starts with \"-\" is written "
      "./-NAME.alb, or after --.";
  page.options = {
      {"-q, --quiet", "show no progress bar"},
      {"    --check",
       "convert nothing: report every problem that would stop the conversion, then what it "
       "would write"},
      {"    --verify",
       "convert nothing: compare the new files with the conversion of the old ones, field by "
       "field"},
      {"    --salvage",
       "leave out each index record whose own numbers name nothing that the old files hold, "
       "one line for each, and convert the rest; with --check or --verify, check or verify such "
       "a salvage"},
      zelvo::HelpOption("-h, --help"),
      zelvo::VersionOption(),
  };
  page.exit_statuses = {
      {"0",
       "every collection was converted (checked without a problem, verified exact, "
       "salvaged without leaving a record out)"},
      {"1",
       "a collection was not, or the output could not be written; the lines on standard "
       "error say why"},
      zelvo::UsageErrorStatus(),
  };
  page.examples = {"zelvo-convert music.alb", "zelvo-convert --check --salvage damaged.alb"};
  return zelvo::LayOutHelp(page);
}

int Run(int argc, char** argv) {
  zelvo::CommandLine line("zelvo-convert", kUsage, Help, "zelvo-convert " ZELVO_VERSION);
  std::vector<std::string> paths;
  bool quiet = false;
  bool check = false;
  bool verify = false;
  bool salvage = false;
  line.AddFiles("PATH", &paths);
  line.AddFlag("--quiet", 'q', &quiet);
  line.AddFlag("--check", '\0', &check);
  line.AddFlag("--verify", '\0', &verify);
  line.AddFlag("--salvage", '\0', &salvage);

  if (int status = line.Parse(argc, argv); status >= 0) return status;
  if (check && verify) return line.UsageError("--check and --verify exclude each other");

  using zelvo::PathMode;
  const PathMode mode = check ? PathMode::kCheck : verify ? PathMode::kVerify : PathMode::kConvert;
  const bool show_progress = !quiet && zelvo::IsTerminal(zelvo::StandardStream::kError);
  return zelvo::RunPaths(mode, paths, show_progress, zelvo::StandardOutput(),
                         zelvo::StandardError(), salvage);
}

}  // namespace

int main(int argc, char** argv) { return zelvo::RunCommand("zelvo-convert", argc, argv, Run); }
