// zelvo-bench: how fast the conversion is against what its design allows.
//
//   zelvo-bench [--reps N] [--convert PATH] [--probe PATH] [--tmp FOLDER]
//   zelvo-bench --generate FOLDER
//
// Generates the largest collection that converts and a typical one in a
// fresh folder under FOLDER (the system's temporary folder unless told),
// and then, repetition after repetition, on each collection in turn:
// converts it (the engine), makes exactly the conversion's OS calls and
// nothing else (the floor), and copies the same bytes in bulk.  It prints
// the time per song, the ratios engine/floor and engine/bulk (the median of
// the ratios pair by pair), the OS calls per song and per album counted
// through the OS seam, and the peak resident memory of this process and of
// the zelvo-convert command (PATH) converting each collection, measured by
// zelvo-peak-rss (--probe).  The folder
// is removed at the end.  --generate only writes the two collections
// (largest.*, typical.*) into FOLDER, for measuring by hand.
//
// Exit status: 0 when every target is met, 1 when one is missed, 2 when a
// run fails.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/call_audit.h"
#include "bench/collection_generator.h"
#include "bench/floor_runs.h"
#include "bench/median.h"
#include "conversion/conversion.h"
#include "conversion/passes.h"

extern char** environ;

namespace zelvo::bench {
namespace {

constexpr double kMaxEngineOverFloor = 1.10;
constexpr double kMaxSalvageOverEngine = 1.05;
constexpr long kMaxConvertRssKiB = 8 * 1024;
constexpr double kMaxRssSpread = 0.10;

struct Options {
  int reps = 7;
  std::string convert = ZELVO_CONVERT_EXE;
  std::string probe = ZELVO_PEAK_RSS_EXE;
  std::string tmp;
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
    } else if (arg == "--generate") {
      options.generate = value();
    } else {
      throw std::invalid_argument(
          "usage: zelvo-bench [--reps N] [--convert PATH] [--probe PATH] [--tmp FOLDER]\n"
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

// Seconds of one run: elapsed, and the CPU time this process spent in user
// space (our own work) and in the kernel (the OS calls).
struct Timing {
  double wall = 0, user = 0, system = 0;
};

struct Series {
  std::vector<double> wall, user, system;
  void Add(const Timing& t) {
    wall.push_back(t.wall);
    user.push_back(t.user);
    system.push_back(t.system);
  }
};

struct Subject {
  const char* name;
  CollectionShape shape;
  CollectionPlan plan{};
  CallAudit audit{};
  bool floor_calls_match = false;
  Series engine{}, floor{}, bulk{}, salvage{};  // one entry per repetition
  CommandPeak convert{};
};

double CpuSeconds(const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec * 1e-6; }

// Every run starts with nothing left for the disk to write: otherwise a run
// that follows a large one pays for writing back its files.
Timing Measure(const std::function<void()>& run) {
  ::sync();
  rusage before{}, after{};
  ::getrusage(RUSAGE_SELF, &before);
  auto start = std::chrono::steady_clock::now();
  run();
  auto end = std::chrono::steady_clock::now();
  ::getrusage(RUSAGE_SELF, &after);
  return {std::chrono::duration<double>(end - start).count(),
          CpuSeconds(after.ru_utime) - CpuSeconds(before.ru_utime),
          CpuSeconds(after.ru_stime) - CpuSeconds(before.ru_stime)};
}

std::vector<double> Ratios(const std::vector<double>& a, const std::vector<double>& b) {
  std::vector<double> ratios;
  for (std::size_t i = 0; i < a.size(); ++i) ratios.push_back(a[i] / b[i]);
  return ratios;
}

long PeakRssKiB() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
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

CommandPeak MeasureCommand(const std::string& probe, std::vector<std::string> command) {
  command.insert(command.begin(), probe);
  std::vector<char*> argv;
  for (std::string& arg : command) argv.push_back(arg.data());
  argv.push_back(nullptr);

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

bool Target(bool met, const std::string& text) {
  std::printf("  [%s] %s\n", met ? "met   " : "MISSED", text.c_str());
  return met;
}

std::string Fixed(double value, int digits) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", digits, value);
  return text;
}

void Generate(std::vector<Subject>& subjects, const std::string& folder) {
  for (Subject& s : subjects) {
    Timing t = Measure([&] {
      s.plan = PlanCollection(s.shape);
      WriteCollection(s.plan, folder, s.name);
    });
    std::printf("generated %-8s %6d albums, %8d songs, last new FirstSongNo %lld (%.1f s)\n",
                s.name, s.plan.albums, s.plan.songs,
                static_cast<long long>(LastNewFirstSongNo(s.plan)), t.wall);
  }
}

int Run(const Options& options) {
  std::vector<Subject> subjects = {{"largest", kLargestShape}, {"typical", kTypicalShape}};
  if (!options.generate.empty()) {
    Generate(subjects, options.generate);
    return 0;
  }
  WorkFolder work(options.tmp);
  const std::string& folder = work.path();
  std::printf("zelvo-bench: %d repetitions in %s; build: %s\n", options.reps, folder.c_str(),
              ZELVO_BENCH_BUILD);
  if (std::string(ZELVO_BENCH_BUILD) != "Release") {
    std::printf("(times and memory are those of a Release build only)\n");
  }
  std::printf("\n");
  Generate(subjects, folder);

  // The command's peak memory, each collection converted in a process of its
  // own, against the probe's own floor and the command doing nothing.
  CommandPeak probe_floor = MeasureCommand(options.probe, {"/bin/true"});
  CommandPeak version = MeasureCommand(options.probe, {options.convert, "--version"});
  for (Subject& s : subjects) {
    s.convert =
        MeasureCommand(options.probe, {options.convert, "--quiet", folder + "/" + s.name + ".alb"});
  }

  // Warm-up: every kind of run once, which also fills the page cache.  The
  // engine goes first, so that this process's peak is the engine's before
  // the bulk copy's buffer exists.
  FileSet files;
  for (const Subject& s : subjects) {
    EngineRun(files, folder, s.name);
    CheckNewFiles(s, folder, "the conversion");
    SalvageRun(files, folder, s.name);
    CheckNewFiles(s, folder, "the salvage");
  }
  long engine_rss = PeakRssKiB();
  std::vector<char> bulk_buffer;
  for (Subject& s : subjects) {
    s.audit = AuditConversionCalls(s.plan, folder, s.name);
    CountingOsLayer counter;
    FloorRun(s.plan, folder, s.name, counter);
    CheckNewFiles(s, folder, "the floor");
    s.floor_calls_match = counter.counts() == s.audit.total;
    BulkCopyRun(s.plan, folder, s.name, PlatformOsLayer(), bulk_buffer);
    CheckNewFiles(s, folder, "the bulk copy");
  }

  for (int r = 0; r < options.reps; ++r) {
    for (Subject& s : subjects) {
      s.engine.Add(Measure([&] { EngineRun(files, folder, s.name); }));
      s.salvage.Add(Measure([&] { SalvageRun(files, folder, s.name); }));
      s.floor.Add(Measure([&] { FloorRun(s.plan, folder, s.name, PlatformOsLayer()); }));
      s.bulk.Add(
          Measure([&] { BulkCopyRun(s.plan, folder, s.name, PlatformOsLayer(), bulk_buffer); }));
    }
    std::printf("repetition %d of %d done\n", r + 1, options.reps);
    std::fflush(stdout);
  }
  long end_rss = PeakRssKiB();

  std::printf("\nOS calls of one conversion, counted through the OS seam:\n");
  for (const Subject& s : subjects) PrintAudit(s.name, s.audit, s.floor_calls_match);

  std::printf("\nTime, median of %d (ratios: median of the ratios pair by pair, [min, max]):\n",
              options.reps);
  std::printf("  %-8s %10s %12s %10s %10s %22s %22s\n", "", "engine ms", "ns per song", "floor ms",
              "bulk ms", "engine/floor", "engine/bulk");
  for (const Subject& s : subjects) {
    std::vector<double> over_floor = Ratios(s.engine.wall, s.floor.wall);
    std::vector<double> over_bulk = Ratios(s.engine.wall, s.bulk.wall);
    auto range = [](const std::vector<double>& v) {
      auto [low, high] = std::minmax_element(v.begin(), v.end());
      return Fixed(Median(v), 3) + " [" + Fixed(*low, 2) + ", " + Fixed(*high, 2) + "]";
    };
    std::printf("  %-8s %10.1f %12.1f %10.1f %10.1f %22s %22s\n", s.name,
                Median(s.engine.wall) * 1e3, Median(s.engine.wall) * 1e9 / s.plan.songs,
                Median(s.floor.wall) * 1e3, Median(s.bulk.wall) * 1e3, range(over_floor).c_str(),
                range(over_bulk).c_str());
  }
  // The kernel splits CPU time between user and kernel by clock tick, so
  // only the largest collection's runs are long enough to split.
  const Subject& largest = subjects[0];
  double own = Median(largest.engine.user) - Median(largest.floor.user);
  std::printf("\nCPU time on the largest, median ms (user: work of our own; kernel: OS calls):\n");
  std::printf(
      "  engine user %.1f, kernel %.1f; floor user %.1f, kernel %.1f;"
      " the engine's own work: %.1f ns per song\n",
      Median(largest.engine.user) * 1e3, Median(largest.engine.system) * 1e3,
      Median(largest.floor.user) * 1e3, Median(largest.floor.system) * 1e3,
      own * 1e9 / largest.plan.songs);

  std::printf("\nPeak resident memory (KiB):\n");
  std::printf(
      "  this process, after the conversions alone: %ld; at the end, with the bulk"
      " copy's %zu MB buffer: %ld\n",
      engine_rss, bulk_buffer.size() / 1000000, end_rss);
  std::printf("  %s: --version %ld", options.convert.c_str(), version.kib);
  for (const Subject& s : subjects) {
    std::printf("; %s %ld (%.2f s)", s.name, s.convert.kib, s.convert.seconds);
  }
  std::printf("\n  (measured from %s, below which nothing reads: /bin/true %ld)",
              options.probe.c_str(), probe_floor.kib);
  std::printf("\n\nTargets:\n");

  const Subject& typical = subjects[1];
  bool met = true;
  bool calls_exact = true;
  for (const Subject& s : subjects) {
    calls_exact = calls_exact && WithinBudget(s.audit) && s.floor_calls_match;
  }
  met &= Target(calls_exact, "OS calls: 3 per song and 9 per album, every pass, both collections");
  double ratio = Median(Ratios(largest.engine.wall, largest.floor.wall));
  met &= Target(ratio <= kMaxEngineOverFloor,
                "engine/floor on the largest: " + Fixed(ratio, 3) + " (at most 1.10)");
  double salvage = Median(Ratios(largest.salvage.wall, largest.engine.wall));
  met &=
      Target(salvage <= kMaxSalvageOverEngine,
             "salvage/engine of the undamaged largest: " + Fixed(salvage, 3) + " (at most 1.05)");
  met &= Target(largest.convert.kib <= kMaxConvertRssKiB,
                "zelvo-convert peak RSS on the largest: " + std::to_string(largest.convert.kib) +
                    " KiB (at most 8192)");
  double spread = static_cast<double>(std::abs(largest.convert.kib - typical.convert.kib)) /
                  static_cast<double>(typical.convert.kib);
  met &= Target(spread <= kMaxRssSpread, "zelvo-convert peak RSS, largest against typical: " +
                                             Fixed(spread * 100, 1) + "% apart (at most 10%)");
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
