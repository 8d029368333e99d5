// zelvo-window-bench: the window converting the largest collection.
//
//   zelvo-window-bench [--reps N]
//
// Converts the largest collection that converts through the window's own
// "Browse" (the real dialog, the real progress bar and status line), and,
// repetition after repetition in turn, with ConversionRun alone as the
// command runs it, the first of a pair alternating (7 pairs unless told).
// Prints the median of the ratios window/command pair by pair, elapsed and
// in CPU time of the process, and how the progress bar advanced: how often
// it was painted while the conversion held the event loop, and with how
// many different values.  Runs on the offscreen platform unless a platform
// or a display is given.
//
// Exit status: 0 when the bar advanced visibly (a new value painted at
// least every other time the window may draw one) and the window is at most 5%
// slower, 1 when not, 2 when a run fails.
#include <unistd.h>

#include <QApplication>
#include <QEvent>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "bench/collection_generator.h"
#include "bench/cpu_time.h"
#include "bench/median.h"
#include "conversion/conversion.h"
#include "main/form_access.h"
#include "main/form_logic.h"
#include "main/main.h"

namespace zelvo::bench {
namespace {

using Clock = std::chrono::steady_clock;

constexpr double kMaxWindowOverCommand = 1.05;

// Records the values at which the bar was painted.
class PaintWatch : public QObject {
 public:
  explicit PaintWatch(QProgressBar* bar) : bar_(bar) { bar_->installEventFilter(this); }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == bar_ && event->type() == QEvent::Paint) {
      ++paints_;
      values_.insert(bar_->value());
    }
    return false;
  }
  int paints() const { return paints_; }
  std::size_t values() const { return values_.size(); }

 private:
  QProgressBar* bar_;
  int paints_ = 0;
  std::set<int> values_;
};

struct WindowRun {
  double seconds = 0;
  double cpu = 0;
  int paints = 0;
  std::size_t values = 0;
  QString status;
};

// One conversion through Browse: the dialog is answered with the album
// file's name; the time runs from the dialog's acceptance to the handler's end.
WindowRun ConvertThroughWindow(const std::string& album) {
  TForm1 form;
  form.show();
  PaintWatch watch(TForm1Access(form).ProgressBar1);
  Clock::time_point accepted;
  double accepted_cpu = 0;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr) return;
    poll.stop();
    if (auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
      field->setText(QString::fromStdString(album));
    }
    accepted = Clock::now();
    accepted_cpu = ProcessCpuSeconds();
    static_cast<QDialog*>(dialog)->accept();  // as Enter in the name field does
  });
  poll.start(10);
  TForm1Access(form).Button1->click();
  WindowRun run;
  run.seconds = std::chrono::duration<double>(Clock::now() - accepted).count();
  run.cpu = ProcessCpuSeconds() - accepted_cpu;
  run.paints = watch.paints();
  run.values = watch.values();
  run.status = TForm1Access(form).Label4->text();
  return run;
}

struct AloneRun {
  double seconds = 0;
  double cpu = 0;
};

AloneRun ConvertAlone(const std::string& folder) {
  FileSet files;
  const double start_cpu = ProcessCpuSeconds();
  Clock::time_point start = Clock::now();
  ConversionRun(files, folder, "largest.alb", nullptr);
  return {std::chrono::duration<double>(Clock::now() - start).count(),
          ProcessCpuSeconds() - start_cpu};
}

int Run(int reps) {
  std::string pattern =
      (std::filesystem::temp_directory_path() / "zelvo-window-bench-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  const std::string folder = pattern;
  struct Cleanup {
    std::string folder;
    ~Cleanup() { std::filesystem::remove_all(folder); }
  } cleanup{folder};

  std::printf("generating the largest collection in %s\n", folder.c_str());
  WriteCollection(PlanCollection(kLargestShape), folder, "largest");
  const std::string album = folder + "/largest.alb";

  std::vector<double> ratios, window_times, alone_times, cpu_ratios, window_cpu, alone_cpu;
  WindowRun last;
  for (int rep = 1; rep <= reps; ++rep) {
    // The write-back of the last run is not this run's cost, and which of
    // the pair goes first alternates, so that a change of the machine's load
    // falls on both.
    AloneRun alone;
    if (rep % 2 == 0) {
      ::sync();
      alone = ConvertAlone(folder);
    }
    ::sync();
    last = ConvertThroughWindow(album);
    if (last.status != "klaar") {
      std::fprintf(stderr, "the window's conversion ended with \"%s\"\n",
                   last.status.toStdString().c_str());
      return 2;
    }
    if (rep % 2 == 1) {
      ::sync();
      alone = ConvertAlone(folder);
    }
    window_times.push_back(last.seconds);
    alone_times.push_back(alone.seconds);
    ratios.push_back(last.seconds / alone.seconds);
    window_cpu.push_back(last.cpu);
    alone_cpu.push_back(alone.cpu);
    cpu_ratios.push_back(last.cpu / alone.cpu);
    std::printf("repetition %d of %d: window %.3f s (CPU %.3f), command %.3f s (CPU %.3f)\n", rep,
                reps, last.seconds, last.cpu, alone.seconds, alone.cpu);
  }
  double ratio = Median(ratios);
  // The window draws a report once ProgressReports::kDrawEveryMs have
  // passed since the last: the bar advances visibly when it was painted
  // with a new value at least every other such time, at most a hundred.
  const int wanted =
      std::min(100, static_cast<int>(last.seconds * 1000 / (2 * ProgressReports::kDrawEveryMs)));
  bool advanced = static_cast<int>(last.values) >= wanted;
  bool fast = ratio <= kMaxWindowOverCommand;
  std::printf("\nwindow %.3f s, command %.3f s (medians); window/command %.3f (at most %.2f)\n",
              Median(window_times), Median(alone_times), ratio, kMaxWindowOverCommand);
  std::printf(
      "CPU of the process, user and kernel: window %.3f s, command %.3f s (medians);"
      " window/command %.3f\n",
      Median(window_cpu), Median(alone_cpu), Median(cpu_ratios));
  std::printf("progress bar painted %d times during the conversion, with %zu different values\n",
              last.paints, last.values);
  std::printf("  [%s] the bar advances visibly (%zu values painted, at least %d)\n",
              advanced ? "met   " : "missed", last.values, wanted);
  std::printf("  [%s] window/command on the largest: %.3f\n", fast ? "met   " : "missed", ratio);
  return advanced && fast ? 0 : 1;
}

}  // namespace
}  // namespace zelvo::bench

int main(int argc, char** argv) {
  int reps = 7;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--reps" && i + 1 < argc) {
      reps = std::max(1, std::atoi(argv[++i]));
    } else {
      std::fprintf(stderr, "usage: zelvo-window-bench [--reps N]\n");
      return 2;
    }
  }
  if (std::getenv("QT_QPA_PLATFORM") == nullptr && std::getenv("DISPLAY") == nullptr) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  }
  int qt_argc = 1;
  QApplication application(qt_argc, argv);
  zelvo::SetUpApplication();
  try {
    return zelvo::bench::Run(reps);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zelvo-window-bench: %s\n", e.what());
    return 2;
  }
}
