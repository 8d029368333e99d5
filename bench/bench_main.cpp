// zelvo-bench: how fast the conversion is against what its design allows.
//
//   zelvo-bench [--reps N] [--convert PATH] [--probe PATH] [--tmp FOLDER]
//               [--tmpfs FOLDER]
//   zelvo-bench --generate FOLDER
//
// Generates three collections (the largest that converts, 4,000 albums of
// 100,000 songs, and a typical one), each twice, in a fresh folder on the
// disk under FOLDER (the system's temporary folder unless told) and in one
// on a tmpfs (/dev/shm unless told; skipped, saying why, where there is
// none), and then, repetition after repetition, on each collection in each
// place in turn: converts it (the engine), salvages it, checks it and
// verifies it, each at once with its floor (a program of the same OS calls
// made on the system directly and nothing else) on the other copy, both on
// one processor.  It prints the ratios of their CPU times to the floors'
// (the median of the ratios pair by pair), the OS calls per song and per
// album counted through the OS seam, and the peak resident memory of the
// zelvo-convert command (PATH) converting each collection, measured by
// zelvo-peak-rss (--probe), and what the command's start adds to that of a
// program of the C library alone.  The folders are removed at the end.
// --generate only writes the collections into FOLDER, for measuring by hand.
//
// Exit status: 0 when every target is met, 1 when one is missed, 2 when a
// run fails.
#include <fcntl.h>
#include <spawn.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/call_audit.h"
#include "bench/collection_generator.h"
#include "bench/floor_runs.h"
#include "bench/median.h"
#include "bench/run_together.h"
#include "conversion/check.h"
#include "conversion/conversion.h"
#include "conversion/passes.h"
#include "conversion/verify.h"

extern char** environ;

namespace zelvo::bench {
namespace {

constexpr double kMaxEngineOverFloor = 1.05;
constexpr double kMaxReadOverFloor = 1.10;  // the check's and the verification's
constexpr double kMaxSalvageOverEngine = 1.02;
constexpr long kMaxConvertRssKiB = 8L * 1024;
constexpr double kMaxRssSpread = 0.10;
constexpr double kMaxStartOverFloor = 0.3e-3;  // seconds a command's start may add to the floor's
constexpr int kStartPairs = 400;

struct Options {
  int reps = 6;
  std::string convert = ZELVO_CONVERT_EXE;
  std::string probe = ZELVO_PEAK_RSS_EXE;
  std::string start_floor = ZELVO_START_FLOOR_EXE;
  std::string tmp;
  std::string tmpfs = "/dev/shm";
  std::string generate;
};

Options ParseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) throw std::invalid_argument(arg + " needs a value");
      return argv[++i];
    };
    if (arg == "--reps") {
      options.reps = std::stoi(value());
      if (options.reps < 1) throw std::invalid_argument("--reps needs at least 1");
    } else if (arg == "--convert") {
      options.convert = value();
    } else if (arg == "--probe") {
      options.probe = value();
    } else if (arg == "--tmp") {
      options.tmp = value();
    } else if (arg == "--tmpfs") {
      options.tmpfs = value();
    } else if (arg == "--generate") {
      options.generate = value();
    } else {
      throw std::invalid_argument(
          "usage: zelvo-bench [--reps N] [--convert PATH] [--probe PATH] [--tmp FOLDER]\n"
          "                   [--tmpfs FOLDER]\n"
          "       zelvo-bench --generate FOLDER");
    }
  }
  return options;
}

// A fresh folder, removed with everything in it when the object goes.
class WorkFolder {
 public:
  explicit WorkFolder(const std::string& parent) {
    std::filesystem::path base =
        parent.empty() ? std::filesystem::temp_directory_path() : std::filesystem::path(parent);
    std::string pattern = (base / "zelvo-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      throw std::runtime_error("cannot make a folder in " + base.string());
    }
    path_ = pattern;
  }
  ~WorkFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  WorkFolder(const WorkFolder&) = delete;
  WorkFolder& operator=(const WorkFolder&) = delete;

  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// A command's peak resident size in KiB and its elapsed time, measured by
// the probe in a process of its own.
struct CommandPeak {
  long kib = 0;
  double seconds = 0;
};

struct Series {
  std::vector<double> cpu, user, system;
  void Add(const ThreadTiming& t) {
    cpu.push_back(t.cpu);
    user.push_back(t.user);
    system.push_back(t.system);
  }
};

// One collection's runs in one place, one entry per pair (the bulk copy's:
// one per pair of the others).
struct Runs {
  Series engine, floor, salvage, salvage_engine, check, check_floor, verify, verify_floor, bulk;
};

struct Subject {
  const char* name;
  CollectionShape shape;
  // The pairs of each kind in a repetition, an even number (see Ratios): a
  // smaller collection's runs are shorter, so more of them steady its
  // medians at little cost.
  int pairs = 2;
  CollectionPlan plan{};
  CallAudit audit{};
  bool floor_calls_match = false;
  OsCallCounts check_calls{}, verify_calls{};
  Runs disk{}, tmpfs{};
  CommandPeak convert{};
};

// Every run starts with nothing left for the disk to write: otherwise a run
// that follows a large one pays for writing back its files.
std::pair<ThreadTiming, ThreadTiming> MeasureTogether(int cpu, const std::function<void()>& a,
                                                      const std::function<void()>& b) {
  ::sync();
  return RunTogether(cpu, a, b);
}

ThreadTiming MeasureAlone(const std::function<void()>& run) {
  ::sync();
  return ThreadTimeOf(run);
}

// The ratios of a to b, one for each two pairs in turn.  The two runs of a
// pair work on the two copies of a collection, and which copy each takes,
// and which of the two starts first, alternate from one pair to the next;
// the ratios of two pairs of the two orders are taken together, as their
// geometric mean, so that what a copy's files or going first cost falls out.
// REQUIRES: a and b have the same even size, pairs 2j and 2j + 1 of the
// two orders.
std::vector<double> Ratios(const std::vector<double>& a, const std::vector<double>& b) {
  std::vector<double> ratios;
  for (std::size_t i = 0; i + 1 < a.size(); i += 2) {
    ratios.push_back(std::sqrt(a[i] / b[i] * (a[i + 1] / b[i + 1])));
  }
  return ratios;
}

std::string Fixed(double value, int digits) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", digits, value);
  return text;
}

// The machine's load: the three averages of /proc/loadavg.
std::string LoadAverage() {
  double one = 0, five = 0, fifteen = 0;
  std::FILE* file = std::fopen("/proc/loadavg", "r");
  if (file == nullptr) return "unknown";
  int got = std::fscanf(file, "%lf %lf %lf", &one, &five, &fifteen);
  std::fclose(file);
  if (got != 3) return "unknown";
  return Fixed(one, 2) + " " + Fixed(five, 2) + " " + Fixed(fifteen, 2);
}

// The conversion as the command and the window make it: one FileSet kept
// across runs, and a progress receiver.
void EngineRun(FileSet& files, const std::string& folder, const std::string& base) {
  volatile std::uint16_t last = 0;
  ConversionRun(files, folder, base + ".alb", [&](std::uint16_t percent) { last = percent; });
}

// The salvage of the same undamaged collection: the conversion's calls and
// two counts, so its time is the conversion's.
void SalvageRun(FileSet& files, const std::string& folder, const std::string& base) {
  volatile std::uint16_t last = 0;
  LeaveOutPolicy policy(nullptr);
  ConversionRun(
      files, folder, base + ".alb", [&](std::uint16_t percent) { last = percent; }, nullptr,
      &policy);
}

// The check and the verification of the converted collection: both must
// find it whole, or they measured something else.
void CheckRun(const std::string& folder, const std::string& base) {
  CheckReport report = CheckCollection(folder, base + ".alb");
  if (report.problem_count != 0) throw std::runtime_error("the check found problems in " + base);
}

void VerifyRun(const std::string& folder, const std::string& base) {
  std::string first;
  VerifyReport report = VerifyCollection(folder, base + ".alb", [&](const Problem& problem) {
    first = problem.where + ": " + problem.message;
    return false;
  });
  if (report.differences != 0) {
    throw std::runtime_error("the verification of " + base + " found a difference: " + first);
  }
}

// Why folder is no tmpfs to measure on; "" when it is one.
std::string NoTmpfs(const std::string& folder) {
  constexpr long kTmpfsMagic = 0x01021994;  // TMPFS_MAGIC of <linux/magic.h>
  struct statfs about;
  if (::statfs(folder.c_str(), &about) != 0) return folder + ": " + std::strerror(errno);
  if (static_cast<long>(about.f_type) != kTmpfsMagic) return folder + " is not a tmpfs";
  if (::access(folder.c_str(), W_OK) != 0) return folder + " cannot be written here";
  return "";
}

// The new files must be complete, or a run measured something else.
void CheckNewFiles(const Subject& s, const std::string& folder, const char* who) {
  std::string stem = folder + "/" + s.name;
  auto size = [&](const char* ext) { return std::filesystem::file_size(stem + ext); };
  if (size(".dx") != s.plan.index.size() * sizeof(IndexRecord) ||
      size(".cd") != static_cast<std::uint64_t>(s.plan.albums) * sizeof(AlbumRecord12) ||
      size(".sg") != static_cast<std::uint64_t>(s.plan.songs) * sizeof(SongRecord12)) {
    throw std::runtime_error(std::string(who) + " left incomplete new files for " + s.name);
  }
}

// The argument vector of command for posix_spawn: its strings, then null.
std::vector<char*> ArgumentVector(std::vector<std::string>& command) {
  std::vector<char*> argv;
  argv.reserve(command.size() + 1);
  for (std::string& arg : command) argv.push_back(arg.data());
  argv.push_back(nullptr);
  return argv;
}

CommandPeak MeasureCommandOnce(const std::string& probe, std::vector<std::string> command) {
  command.insert(command.begin(), probe);
  std::vector<char*> argv = ArgumentVector(command);

  int out[2];
  if (::pipe(out) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  pid_t pid = 0;
  int err = ::posix_spawn(&pid, probe.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  if (err != 0) {
    ::close(out[0]);
    throw std::runtime_error("cannot start " + probe + ": " + std::strerror(err));
  }
  std::string report;
  char chunk[256];
  for (ssize_t n; (n = ::read(out[0], chunk, sizeof chunk)) > 0;) report.append(chunk, n);
  ::close(out[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  CommandPeak peak;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
      std::sscanf(report.c_str(), "%ld %lf", &peak.kib, &peak.seconds) != 2) {
    throw std::runtime_error(command[1] + " failed under " + probe);
  }
  return peak;
}

// The median of kPeakRuns runs of the command, each figure on its own: a
// run now and then peaks lower than the others (1,576 KiB against 1,704 in
// one of four), when fewer of the program's pages are at hand.
constexpr int kPeakRuns = 5;
CommandPeak MeasureCommand(const std::string& probe, const std::vector<std::string>& command) {
  std::vector<double> kib, seconds;
  for (int run = 0; run < kPeakRuns; ++run) {
    const CommandPeak peak = MeasureCommandOnce(probe, command);
    kib.push_back(static_cast<double>(peak.kib));
    seconds.push_back(peak.seconds);
  }
  return {static_cast<long>(Median(kib)), Median(seconds)};
}

// Seconds from the start of a process to its end, its output dropped.
double ProcessSeconds(std::vector<std::string> command) {
  std::vector<char*> argv = ArgumentVector(command);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  auto start = std::chrono::steady_clock::now();
  int err = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (err != 0) throw std::runtime_error("cannot start " + command[0] + ": " + std::strerror(err));
  int status = 0;
  ::waitpid(pid, &status, 0);
  auto end = std::chrono::steady_clock::now();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::string line;
    for (const std::string& arg : command) line += (line.empty() ? "" : " ") + arg;
    throw std::runtime_error(line + " failed");
  }
  return std::chrono::duration<double>(end - start).count();
}

// What the command's start adds to the floor's, pair by pair: for
// --version, and for a conversion of the sample less the time that
// converting it takes inside this process.
struct StartUp {
  std::vector<double> floor, version, sample, converting;
  std::vector<double> version_over, sample_over;  // seconds over the floor's
};

StartUp MeasureStartUp(const Options& options, const std::string& folder) {
  // A copy of the sample: the conversion writes beside it.
  for (const char* extension : {".ndx", ".alb", ".sng"}) {
    std::filesystem::copy_file(std::string(ZELVO_SAMPLE_FOLDER) + "/sample" + extension,
                               folder + "/sample" + extension,
                               std::filesystem::copy_options::overwrite_existing);
  }
  const std::string album = folder + "/sample.alb";
  FileSet files;
  StartUp start;
  for (int i = 0; i < kStartPairs; ++i) {
    double floor = 0, version = 0, sample = 0, converting = 0;
    auto floor_run = [&] { floor = ProcessSeconds({options.start_floor}); };
    auto version_run = [&] { version = ProcessSeconds({options.convert, "--version"}); };
    auto sample_run = [&] { sample = ProcessSeconds({options.convert, "--quiet", album}); };
    auto converting_run = [&] {
      auto begin = std::chrono::steady_clock::now();
      EngineRun(files, folder, "sample");
      converting = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    };
    if (i % 2 == 0) {
      floor_run(), version_run(), sample_run(), converting_run();
    } else {
      converting_run(), sample_run(), version_run(), floor_run();
    }
    start.floor.push_back(floor);
    start.version.push_back(version);
    start.sample.push_back(sample);
    start.converting.push_back(converting);
    start.version_over.push_back(version - floor);
    start.sample_over.push_back(sample - converting - floor);
  }
  return start;
}

bool Target(bool met, const std::string& text) {
  std::printf("  [%s] %s\n", met ? "met   " : "MISSED", text.c_str());
  return met;
}

// The collections in each of the folders (a place's two copies).
void Generate(std::vector<Subject>& subjects, std::span<const std::string> copies) {
  for (Subject& s : subjects) {
    const auto start = std::chrono::steady_clock::now();
    s.plan = PlanCollection(s.shape);
    for (const std::string& folder : copies) WriteCollection(s.plan, folder, s.name);
    std::printf("generated %-8s %6d albums, %8d songs, last new FirstSongNo %lld (%.1f s)\n",
                s.name, s.plan.albums, s.plan.songs,
                static_cast<long long>(LastNewFirstSongNo(s.plan)),
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
}

// A place the collections are converted in: a folder on the disk, or on a
// tmpfs, where the OS calls cost only the kernel's own work.  Each
// collection is there twice, in two folders of the place's own, so that the
// two runs of a pair each have a copy.
struct Place {
  const char* name;
  std::array<std::string, 2> copies;
  Runs Subject::*runs;
};

// The two copies' folders in a place's folder.
std::array<std::string, 2> MakeCopies(const std::string& folder) {
  std::array<std::string, 2> copies = {folder + "/1", folder + "/2"};
  for (const std::string& copy : copies) std::filesystem::create_directory(copy);
  return copies;
}

std::string Range(const std::vector<double>& v) {
  auto [low, high] = std::minmax_element(v.begin(), v.end());
  return Fixed(Median(v), 3) + " [" + Fixed(*low, 2) + ", " + Fixed(*high, 2) + "]";
}

int Run(const Options& options) {
  std::vector<Subject> subjects = {
      {"largest", kLargestShape, 2}, {"medium", kMediumShape, 4}, {"typical", kTypicalShape, 4}};
  if (!options.generate.empty()) {
    Generate(subjects, {&options.generate, 1});
    return 0;
  }
  WorkFolder work(options.tmp);
  std::vector<Place> places = {{"disk", MakeCopies(work.path()), &Subject::disk}};
  std::optional<WorkFolder> tmpfs_work;
  std::string no_tmpfs = NoTmpfs(options.tmpfs);
  if (no_tmpfs.empty()) {
    tmpfs_work.emplace(options.tmpfs);
    places.push_back({"tmpfs", MakeCopies(tmpfs_work->path()), &Subject::tmpfs});
  }
  std::printf("zelvo-bench: %d repetitions in %s", options.reps, work.path().c_str());
  if (tmpfs_work) std::printf(" and %s", tmpfs_work->path().c_str());
  std::printf("; build: %s\n", ZELVO_BENCH_BUILD);
  if (!no_tmpfs.empty()) std::printf("no tmpfs runs: %s\n", no_tmpfs.c_str());
  if (std::string(ZELVO_BENCH_BUILD) != "Release") {
    std::printf("(times and memory are those of a Release build only)\n");
  }
  std::printf("load average at the start: %s\n\n", LoadAverage().c_str());
  for (const Place& place : places) Generate(subjects, place.copies);
  const std::string& folder = places.front().copies[0];

  // The command's peak memory, each collection converted in a process of its
  // own, against the probe's own floor and the command doing nothing.
  CommandPeak probe_floor = MeasureCommand(options.probe, {"/bin/true"});
  CommandPeak version = MeasureCommand(options.probe, {options.convert, "--version"});
  for (Subject& s : subjects) {
    s.convert =
        MeasureCommand(options.probe, {options.convert, "--quiet", folder + "/" + s.name + ".alb"});
  }

  // The start of a process, where its files cost least (on the tmpfs when
  // there is one).
  StartUp start = MeasureStartUp(options, places.back().copies[0]);

  // Warm-up: every kind of run once in every copy, which also fills the
  // page cache.  Each copy keeps a FileSet across its runs.
  std::array<FileSet, 2> files;
  for (const Place& place : places) {
    for (std::size_t c = 0; c < place.copies.size(); ++c) {
      const std::string& at = place.copies[c];
      for (const Subject& s : subjects) {
        EngineRun(files[c], at, s.name);
        CheckNewFiles(s, at, "the conversion");
        SalvageRun(files[c], at, s.name);
        CheckNewFiles(s, at, "the salvage");
        CheckRun(at, s.name);
        VerifyRun(at, s.name);
        // The floors last: they write records of their own.
        DirectFloorRun(s.plan, at, s.name, FloorMode::kCheck);
        DirectFloorRun(s.plan, at, s.name, FloorMode::kVerify);
        DirectFloorRun(s.plan, at, s.name);
        CheckNewFiles(s, at, "the floor");
      }
    }
  }
  std::vector<char> bulk_buffer;
  for (Subject& s : subjects) {
    // The floors write records of their own: the check and the
    // verification are counted on the conversion's new files, before them.
    s.audit = AuditConversionCalls(s.plan, folder, s.name);
    for (auto [run, calls] :
         {std::pair{&CheckRun, &s.check_calls}, std::pair{&VerifyRun, &s.verify_calls}}) {
      CountingOsLayer count;
      ScopedOsLayer use(count);
      run(folder, s.name);
      *calls = count.counts();
    }
    CountingOsLayer counter;
    FloorRun(s.plan, folder, s.name, counter);
    CheckNewFiles(s, folder, "the floor");
    s.floor_calls_match = counter.counts() == s.audit.total;
  }

  // Every pair on one processor; the bench's own thread waits meanwhile.
  const int cpu = PairProcessor();
  std::printf("every pair runs together on processor %d\n", cpu);
  for (int r = 0; r < options.reps; ++r) {
    for (const Place& place : places) {
      for (Subject& s : subjects) {
        Runs& runs = s.*place.runs;
        for (int k = 0; k < s.pairs; ++k) {
          // The two runs of a pair at once, on the two copies.  Which copy
          // each takes, and which starts first, alternate from one pair to
          // the next and, for a collection's first pair, from one repetition
          // to the next.
          const std::size_t x = (k + r) % 2;  // the copy of a pair's first run
          const std::size_t y = 1 - x;
          using RunAt = std::function<void(const std::string&, FileSet&)>;
          auto pair = [&](Series& a, const RunAt& run_a, Series& b, const RunAt& run_b) {
            auto a_at = [&] { run_a(place.copies[x], files[x]); };
            auto b_at = [&] { run_b(place.copies[y], files[y]); };
            if (x == 0) {
              auto [ta, tb] = MeasureTogether(cpu, a_at, b_at);
              a.Add(ta);
              b.Add(tb);
            } else {
              auto [tb, ta] = MeasureTogether(cpu, b_at, a_at);
              a.Add(ta);
              b.Add(tb);
            }
          };
          const RunAt engine = [&](const std::string& at, FileSet& set) {
            EngineRun(set, at, s.name);
          };
          const RunAt salvage = [&](const std::string& at, FileSet& set) {
            SalvageRun(set, at, s.name);
          };
          auto floor = [&](FloorMode mode) -> RunAt {
            return [&s, mode](const std::string& at, FileSet&) {
              DirectFloorRun(s.plan, at, s.name, mode);
            };
          };
          pair(runs.engine, engine, runs.floor, floor(FloorMode::kConvert));
          // The salvage against a conversion of its own pair: each makes the
          // new files of its copy the conversion's again, after the floor's
          // records, for the check and the verification.
          pair(runs.salvage, salvage, runs.salvage_engine, engine);
          pair(
              runs.check, [&](const std::string& at, FileSet&) { CheckRun(at, s.name); },
              runs.check_floor, floor(FloorMode::kCheck));
          pair(
              runs.verify, [&](const std::string& at, FileSet&) { VerifyRun(at, s.name); },
              runs.verify_floor, floor(FloorMode::kVerify));
          runs.bulk.Add(MeasureAlone([&] {
            BulkCopyRun(s.plan, place.copies[x], s.name, PlatformOsLayer(), bulk_buffer);
          }));
        }
      }
    }
    std::printf("repetition %d of %d done\n", r + 1, options.reps);
    std::fflush(stdout);
  }

  std::printf("\nOS calls of one conversion, counted through the OS seam:\n");
  for (const Subject& s : subjects) PrintAudit(s.name, s.audit, s.floor_calls_match);
  std::printf("OS calls of the check and the verification, in all:\n");
  for (const Subject& s : subjects) {
    std::printf("  %-8s check %lld (%s)\n", s.name, static_cast<long long>(s.check_calls.Total()),
                Describe(s.check_calls).c_str());
    std::printf("  %-8s verify %lld (%s)\n", "", static_cast<long long>(s.verify_calls.Total()),
                Describe(s.verify_calls).c_str());
  }

  std::printf(
      "\nCPU time of each run, its own thread's, median of %d repetitions of %d, %d and %d pairs\n"
      "(largest, medium, typical), the two runs of a pair at once on one processor; each ratio "
      "is\nthe median, over each two pairs of the two orders in turn, of the geometric mean of "
      "their\ntwo ratios, [min, max].\n"
      "The floors make the same OS calls on the system directly, sizes by lseek:\n",
      options.reps, subjects[0].pairs, subjects[1].pairs, subjects[2].pairs);
  for (const Place& place : places) {
    std::printf("  on the %s (%s and %s)\n", place.name, place.copies[0].c_str(),
                place.copies[1].c_str());
    std::printf("  %-8s %10s %12s %10s %20s %20s %20s %20s %20s\n", "", "engine ms", "ns per song",
                "floor ms", "engine/floor", "salvage/engine", "check/floor", "verify/floor",
                "engine/bulk");
    for (const Subject& s : subjects) {
      const Runs& runs = s.*place.runs;
      std::printf("  %-8s %10.1f %12.1f %10.1f %20s %20s %20s %20s %20s\n", s.name,
                  Median(runs.engine.cpu) * 1e3, Median(runs.engine.cpu) * 1e9 / s.plan.songs,
                  Median(runs.floor.cpu) * 1e3,
                  Range(Ratios(runs.engine.cpu, runs.floor.cpu)).c_str(),
                  Range(Ratios(runs.salvage.cpu, runs.salvage_engine.cpu)).c_str(),
                  Range(Ratios(runs.check.cpu, runs.check_floor.cpu)).c_str(),
                  Range(Ratios(runs.verify.cpu, runs.verify_floor.cpu)).c_str(),
                  Range(Ratios(runs.engine.cpu, runs.bulk.cpu)).c_str());
    }
  }
  // The kernel splits CPU time between user and kernel by clock tick, so
  // only the largest collection's runs are long enough to split.
  const Subject& largest = subjects[0];
  const Runs& on_disk = largest.disk;
  double own = Median(on_disk.engine.user) - Median(on_disk.floor.user);
  std::printf(
      "\nCPU time on the largest, on the disk, median ms (user: work of our own;"
      " kernel: OS calls):\n");
  std::printf(
      "  engine user %.1f, kernel %.1f; floor user %.1f, kernel %.1f;"
      " the engine's own work: %.1f ns per song\n",
      Median(on_disk.engine.user) * 1e3, Median(on_disk.engine.system) * 1e3,
      Median(on_disk.floor.user) * 1e3, Median(on_disk.floor.system) * 1e3,
      own * 1e9 / largest.plan.songs);

  std::printf("\nPeak resident memory of the command (KiB), median of %d runs:\n", kPeakRuns);
  std::printf("  %s: --version %ld", options.convert.c_str(), version.kib);
  for (const Subject& s : subjects) {
    std::printf("; %s %ld (%.2f s)", s.name, s.convert.kib, s.convert.seconds);
  }
  std::printf("\n  (measured from %s, below which nothing reads: /bin/true %ld)",
              options.probe.c_str(), probe_floor.kib);
  std::printf(
      "\nStart of a process, median of %d pairs, ms (the floor: %s, a C program that writes a "
      "line):\n",
      kStartPairs, options.start_floor.c_str());
  std::printf("  floor %.3f; zelvo-convert --version %.3f (+%.3f over the floor's)\n",
              Median(start.floor) * 1e3, Median(start.version) * 1e3,
              Median(start.version_over) * 1e3);
  std::printf("  converting the sample %.3f, of which the conversion itself %.3f (+%.3f)\n",
              Median(start.sample) * 1e3, Median(start.converting) * 1e3,
              Median(start.sample_over) * 1e3);
  std::printf("\nload average at the end: %s\n", LoadAverage().c_str());
  std::printf("\nTargets:\n");

  bool met = true;
  bool calls_exact = true;
  for (const Subject& s : subjects) {
    calls_exact = calls_exact && WithinBudget(s.audit) && s.floor_calls_match;
  }
  met &= Target(calls_exact, "OS calls: 3 per song and 9 per album, every pass, every collection");
  for (const Place& place : places) {
    for (std::size_t k : {std::size_t{0}, std::size_t{1}}) {
      const Subject& s = subjects[k];
      const Runs& runs = s.*place.runs;
      std::string at = std::string(" on the ") + s.name + ", " + place.name + ": ";
      double ratio = Median(Ratios(runs.engine.cpu, runs.floor.cpu));
      met &= Target(ratio <= kMaxEngineOverFloor,
                    "engine/floor" + at + Fixed(ratio, 3) + " (at most 1.05)");
    }
    const Runs& runs = largest.*place.runs;
    std::string at = std::string(" on the largest, ") + place.name + ": ";
    double check = Median(Ratios(runs.check.cpu, runs.check_floor.cpu));
    met &= Target(check <= kMaxReadOverFloor,
                  "check/floor" + at + Fixed(check, 3) + " (at most 1.10)");
    double verify = Median(Ratios(runs.verify.cpu, runs.verify_floor.cpu));
    met &= Target(verify <= kMaxReadOverFloor,
                  "verify/floor" + at + Fixed(verify, 3) + " (at most 1.10)");
    double salvage = Median(Ratios(runs.salvage.cpu, runs.salvage_engine.cpu));
    met &= Target(salvage <= kMaxSalvageOverEngine, "salvage/engine of the undamaged largest, " +
                                                        std::string(place.name) + ": " +
                                                        Fixed(salvage, 3) + " (at most 1.02)");
  }
  met &= Target(largest.convert.kib <= kMaxConvertRssKiB,
                "zelvo-convert peak RSS on the largest: " + std::to_string(largest.convert.kib) +
                    " KiB (at most 8192)");
  long low = largest.convert.kib, high = largest.convert.kib;
  for (const Subject& s : subjects) {
    low = std::min(low, s.convert.kib);
    high = std::max(high, s.convert.kib);
  }
  double spread = static_cast<double>(high - low) / static_cast<double>(low);
  met &= Target(spread <= kMaxRssSpread, "zelvo-convert peak RSS, every size: " +
                                             Fixed(spread * 100, 1) + "% apart (at most 10%)");
  for (auto [what, over] : {std::pair{"--version", &start.version_over},
                            std::pair{"converting the sample", &start.sample_over}}) {
    const double added = Median(*over);
    met &= Target(added <= kMaxStartOverFloor,
                  std::string("start of zelvo-convert ") + what + ": +" + Fixed(added * 1e3, 3) +
                      " ms over the floor's (at most +" + Fixed(kMaxStartOverFloor * 1e3, 3) + ")");
  }
  return met ? 0 : 1;
}

}  // namespace
}  // namespace zelvo::bench

int main(int argc, char** argv) {
  try {
    return zelvo::bench::Run(zelvo::bench::ParseOptions(argc, argv));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zelvo-bench: %s\n", e.what());
    return 2;
  }
}
