// zelvo-floor: the floor of a conversion's OS calls as a program of its own,
// so that it can be timed from outside against the command, process against
// process (under Wine, where the command cannot be timed from inside).
//
//   zelvo-floor --generate FOLDER   writes the 1,000-album collection as
//                                   FOLDER/music.ndx, .alb and .sng
//   zelvo-floor FOLDER              makes exactly the OS calls that converting
//                                   FOLDER/music makes, and nothing else,
//                                   on the system directly
//   zelvo-floor --audit FOLDER      converts FOLDER/music once under a
//                                   counting layer, runs the floor under
//                                   another, and prints the calls per song,
//                                   per album and per run; both find the
//                                   new files there (a fresh folder gets
//                                   them from a conversion first)
//
// The floor writes new files of the conversion's sizes; their bytes are
// not the conversion's.  The collection must be the one --generate writes:
// the floor takes its plan from the same shape and seed, not from the files.
//
// Exit status: 0 on success; 1 when the audit finds a song costing other
// than 3 calls, an album other than 9, or a floor that differs; 2 when a run
// fails or the usage is wrong.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "bench/call_audit.h"
#include "bench/collection_generator.h"
#include "bench/counting_os_layer.h"
#include "bench/floor_runs.h"
#include "conversion/conversion.h"
#include "storage/os.h"

namespace zelvo::bench {
namespace {

constexpr const char* kBase = "music";

int Audit(const CollectionPlan& plan, const std::string& folder) {
  // What is counted is a run that finds the new files there and empties
  // them, as every run but the first does: on a fresh folder the files are
  // made first, by a conversion that is not counted.
  std::error_code absent;
  for (const char* extension : {".dx", ".cd", ".sg"}) {
    if (!std::filesystem::exists(folder + "/" + kBase + extension, absent)) {
      FileSet files;
      ConversionRun(files, folder, std::string(kBase) + ".alb", nullptr);
      break;
    }
  }
  CallAudit audit = AuditConversionCalls(plan, folder, kBase);
  CountingOsLayer floor;
  FloorRun(plan, folder, kBase, floor);
  bool floor_calls_match = floor.counts() == audit.total;
  std::printf("OS calls of one conversion, counted through the OS seam:\n");
  PrintAudit("thousand", audit, floor_calls_match);
  return WithinBudget(audit) && floor_calls_match ? 0 : 1;
}

int Run(int argc, char** argv) {
  std::string mode = argc == 3 ? argv[1] : "";
  if (!(argc == 2 && argv[1][0] != '-') && mode != "--generate" && mode != "--audit") {
    std::fprintf(stderr,
                 "usage: zelvo-floor FOLDER\n"
                 "       zelvo-floor --generate FOLDER\n"
                 "       zelvo-floor --audit FOLDER\n");
    return 2;
  }
  std::string folder = argv[argc - 1];
  CollectionPlan plan = PlanCollection(kThousandShape);
  if (mode == "--generate") {
    WriteCollection(plan, folder, kBase);
    return 0;
  }
  if (mode == "--audit") return Audit(plan, folder);
  DirectFloorRun(plan, folder, kBase);
  return 0;
}

}  // namespace
}  // namespace zelvo::bench

int main(int argc, char** argv) {
  try {
    return zelvo::bench::Run(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zelvo-floor: %s\n", e.what());
    return 2;
  }
}
