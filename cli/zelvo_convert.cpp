// zelvo-convert: converts collections without a window.
//
//   zelvo-convert [--quiet] PATH...
//   zelvo-convert --check PATH...
//   zelvo-convert --verify PATH...
//
// Each PATH names a file of a collection (normally its album file); the
// collection in PATH's folder is converted exactly as the window does it,
// checked for what would stop a conversion, or compared with the new files
// that a conversion left.
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "cli/check.h"
#include "cli/command_line.h"
#include "cli/console.h"
#include "cli/convert_paths.h"
#include "cli/verify.h"
#include "storage/display_text.h"

namespace {

constexpr const char* kUsage = "[--quiet | --check | --verify] PATH...";

int Run(int argc, char** argv) {
  CLI::App app{
      "Converts Zelvo collections of version 1.0x/1.1x to version 1.2x.\n"
      "Each PATH names a file of a collection, normally its album file (.alb);\n"
      "the new files (.dx, .cd, .sg) are written beside the old ones.",
      "zelvo-convert"};
  std::vector<std::string> paths;
  bool quiet = false;
  bool check = false;
  bool verify = false;
  app.add_option("PATH", paths, "a file of the collection to convert")->required();
  app.add_flag("-q,--quiet", quiet, "show no progress bar");
  CLI::Option* check_flag = app.add_flag(
      "--check", check,
      "convert nothing: report every problem that would stop a conversion (exit 1 if any)");
  app.add_flag("--verify", verify,
               "convert nothing: compare the new files with the conversion of the old ones, "
               "field by field (exit 1 unless exact)")
      ->excludes(check_flag);
  app.set_version_flag("--version", "zelvo-convert " ZELVO_VERSION);

  if (const char* path = zelvo::DashedFileName(app, argc, argv); path != nullptr) {
    const std::string shown = zelvo::EscapeControls(path);
    return zelvo::UsageError(
        app, "PATH may not start with \"-\": write ./" + shown + " or -- " + shown, kUsage);
  }
  if (int status = zelvo::ParseCommandLine(app, argc, argv, kUsage); status >= 0) {
    return status;
  }

  if (check) return zelvo::CheckPaths(paths, std::cout) ? 0 : 1;
  if (verify) return zelvo::VerifyPaths(paths, std::cout) ? 0 : 1;
  bool show_progress = !quiet && zelvo::IsTerminal(zelvo::StandardStream::kError);
  return zelvo::ConvertPaths(paths, show_progress, std::cout, std::cerr) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  zelvo::PrepareProcess();
  return zelvo::CheckOutput("zelvo-convert", Run(argc, argv));
}
