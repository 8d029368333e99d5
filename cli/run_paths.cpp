#include "cli/run_paths.h"

#include <exception>
#include <functional>
#include <iterator>
#include <optional>
#include <vector>

#include "cli/console.h"
#include "cli/output_lines.h"
#include "cli/problem.h"
#include "cli/progress_bar.h"
#include "cli/summaries.h"
#include "conversion/check.h"
#include "conversion/collection_files.h"
#include "conversion/conversion.h"
#include "conversion/file_set.h"
#include "conversion/passes.h"
#include "conversion/run_failure.h"
#include "conversion/verify.h"
#include "conversion/wording.h"
#include "storage/display_text.h"
#include "storage/errors.h"
#include "storage/os.h"
#include "storage/path.h"
#include "storage/record_file.h"

namespace zelvo {
namespace {

constexpr const char* kProgram = "zelvo-convert";

// What a mode did with one collection.  Its texts are UTF-8, not yet
// escaped: the runner escapes every line it prints.
struct PathOutcome {
  bool clean = false;
  std::string summary;  // the line on out that ends the path; "" for none
  std::string failure;  // why the path failed, for err; "" when it did not
  // The lines after the failure's: the file it stopped at, the record and
  // field, what the new files hold, what to do.
  std::vector<std::string> account;
};

// Each problem or difference a mode finds, as it finds it.
using FoundProblem = std::function<void(const Problem&)>;

// What a failed conversion tells after its message: the file it stopped
// at, its role and what to do about it; the index record and its field; what
// the new files hold now; and, for a record's own damage, the salvage.
std::vector<std::string> FailureAccount(const std::string& path, const std::exception& error,
                                        const ConversionSummary& summary, bool salvage) {
  std::vector<std::string> lines;
  std::optional<FailedFile> failed =
      FailedFileOfError(error, BuildCollectionNames(PathFolder(path), BareFileName(path)).OldIndex);
  const bool field_at_fault =
      summary.stopped_at && dynamic_cast<const EInOutError*>(&error) == nullptr;
  if (failed && field_at_fault) {
    // A field of the old index: the record and field are the account.
    lines.push_back(RoleAndName(failed->role, failed->name) + ": " +
                    ProblemPlace(*summary.stopped_at));
  } else {
    if (failed) lines.push_back(DescribeFailedFile(*failed));
    if (summary.stopped_at) lines.push_back(ProblemPlace(*summary.stopped_at));
  }
  switch (summary.stage) {
    case RunStage::kOpening: lines.push_back("no new record was written"); break;
    case RunStage::kPasses:
      if (summary.albums == 0 && summary.songs == 0) {
        lines.push_back("the new files hold no record yet; converting again replaces them");
      } else {
        lines.push_back("the new files hold what was converted before it, " +
                        CountOf(summary.albums, "album", "albums") + " and " +
                        CountOf(summary.songs, "song", "songs") +
                        "; converting again replaces them");
      }
      break;
    case RunStage::kFinishing:
      lines.push_back("the new files hold all " + CountOf(summary.albums, "album", "albums") +
                      " and " + CountOf(summary.songs, "song", "songs") +
                      ", but not all of it may be on the disk; converting again replaces them");
      break;
  }
  if (summary.record_damage && !salvage) {
    lines.push_back(std::string(kProgram) +
                    " --salvage converts the rest, leaving this index record out");
  }
  return lines;
}

// Which of streams go into one of the six files of path's collection, in
// any case the run would take a name in, and the first as "standard output
// is the new index file music.dx" ("" when none does): one look at the
// folder, asked before anything is opened.
struct StreamsInCollection {
  std::string said;
  bool output = false, error = false;
};
StreamsInCollection StreamInCollection(const std::string& path,
                                       const std::vector<StreamOnDisk>& streams) {
  StreamsInCollection in;
  if (streams.empty()) return in;
  const CollectionNames names = BuildCollectionNames(PathFolder(path), BareFileName(path));
  std::vector<std::string> asked;
  asked.reserve(std::size(kCollectionFiles));
  for (const RecordLayout& file : kCollectionFiles) asked.push_back(NameOf(names, file.role));
  std::vector<std::string> on_disk;
  if (Os().NamesInAnyCase(kNoFolder, asked, &on_disk) != 0) on_disk = asked;
  for (const std::string& name : on_disk) {
    const std::optional<FileId> id = IdOfName(name);
    if (!id) continue;
    for (const StreamOnDisk& stream : streams) {
      if (!stream.id.SameFileAs(*id)) continue;
      (std::string_view(stream.name) == "standard error" ? in.error : in.output) = true;
      if (!in.said.empty()) continue;
      const RecordLayout* layout = LayoutOfFile(name);
      in.said = std::string(stream.name) + " is the " +
                RoleAndName(layout != nullptr ? layout->role : FileRole::kNone, name);
    }
  }
  return in;
}

// A salvage accounts for each index record it leaves out as the check
// shows the record's problem, in between the bar's drawings.
PathOutcome Convert(const std::string& path, FileSet& files, ProgressBar* bar, bool salvage,
                    const FoundProblem& found) {
  ProgressReceiver progress;
  if (bar != nullptr) {
    bar->Start(path);
    progress = [bar](std::uint16_t percent) { bar->Show(percent); };
  }
  LeaveOutPolicy leave_out([&](const PassProblem& problem) {
    if (bar != nullptr) bar->Clear();
    found(DescribePassProblem(problem));
  });
  PathOutcome outcome;
  ConversionSummary summary;
  try {
    ConversionRun(files, PathFolder(path), BareFileName(path), progress, &summary,
                  salvage ? &leave_out : nullptr);
    // What a salvage left out is not converted: the collection is not whole.
    outcome.clean = summary.left_out == 0;
    outcome.summary = path + ": klaar (" + CountOf(summary.albums, "album", "albums") + ", " +
                      CountOf(summary.songs, "song", "songs");
    if (salvage) outcome.summary += "; " + LeftOutCount(summary.left_out);
    outcome.summary += ")";
  } catch (const std::exception& e) {
    // Record bytes that the message quotes are Windows-1252.
    outcome.failure = Windows1252ToUtf8(CurrentExceptionMessage());
    outcome.account = FailureAccount(path, e, summary, salvage);
  } catch (...) {
    outcome.failure = CurrentExceptionMessage();
  }
  if (bar != nullptr) bar->Clear();
  return outcome;
}

PathOutcome Check(const std::string& path, const FoundProblem& found, bool salvage) {
  CheckReport report = CheckCollection(
      PathFolder(path), BareFileName(path),
      [&](const Problem& problem) {
        found(problem);
        return true;
      },
      salvage);
  return {report.problem_count == 0 && report.left_out == 0,
          CheckSummary(path, report, salvage),
          "",
          {}};
}

// A verified salvage is exact when its new files are: what it leaves out is
// listed and counted, and the status says whether the files are the salvage's.
PathOutcome Verify(const std::string& path, const FoundProblem& found, bool salvage) {
  VerifyReport report = VerifyCollection(
      PathFolder(path), BareFileName(path),
      [&](const Problem& difference) {
        found(difference);
        return true;
      },
      salvage);
  return {report.differences == 0, VerifySummary(path, report, salvage), "", {}};
}

}  // namespace

int RunPaths(PathMode mode, const std::vector<std::string>& paths, bool show_progress, Output& out,
             Output& err, bool salvage) {
  std::optional<ProgressBar> bar;
  if (show_progress && mode == PathMode::kConvert) {
    bar.emplace(
        err, [] { return TerminalColumns(StandardStream::kError); },
        TerminalTakesEscapes(StandardStream::kError));
  }
  FileSet files;  // reused by every conversion, as the window does
  const std::vector<StreamOnDisk> streams = StreamsOnDisk();
  bool all_clean = true;
  for (const std::string& path : paths) {
    // Found problems go out at once: a long search shows what it has.
    const FoundProblem found = [&](const Problem& problem) {
      WriteLine(out, ProblemLine(path, problem));
    };
    PathOutcome outcome;
    // Output written into a file that the run reads or writes would be
    // lost, or would corrupt the collection: the collection is refused, and
    // said so on a stream that is none of its files (if there is one).
    const StreamsInCollection into = StreamInCollection(path, streams);
    Output* failures = !into.error ? &err : !into.output ? &out : nullptr;
    if (!into.said.empty()) {
      outcome.failure = into.said;
      outcome.account = {"write the output to another file; no file was opened"};
    } else {
      switch (mode) {
        case PathMode::kConvert:
          outcome = Convert(path, files, bar ? &*bar : nullptr, salvage, found);
          break;
        case PathMode::kCheck: outcome = Check(path, found, salvage); break;
        case PathMode::kVerify: outcome = Verify(path, found, salvage); break;
      }
    }
    if (!outcome.summary.empty()) WriteLine(out, outcome.summary);
    out.Flush();
    if (!outcome.failure.empty() && failures != nullptr) {
      // The first line stays as scripts know it; the others explain it.
      WriteLine(*failures, std::string(kProgram) + ": " + path + ": " + outcome.failure + ".");
      for (const std::string& line : outcome.account) WriteLine(*failures, "  " + line);
      failures->Flush();
    }
    if (!outcome.clean) all_clean = false;
  }
  return all_clean && out ? 0 : 1;
}

}  // namespace zelvo
