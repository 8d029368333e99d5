// A desktop of its own for the window's end-to-end tests: an X server
// (Xvfb on a display number that no other run holds), a window manager
// (openbox) when asked, programs started on it as separate processes, input
// through xdotool as a person gives it, screenshots through ImageMagick's
// import, and what the X server knows of the windows and the pointer.
//
// Every wait has a deadline, and every process started here is killed and
// reaped when its owner goes, so that a test fails instead of hanging.
#pragma once

#include <sys/types.h>

#include <QImage>
#include <QPoint>
#include <QRect>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace zelvo::testing {

using Milliseconds = std::chrono::milliseconds;

// Whether program is an executable file in a folder of PATH.
bool OnPath(const std::string& program);

// This process's environment with the given NAME=value entries put in (an
// entry "NAME=" with nothing after it removes NAME).
std::vector<std::string> EnvironmentWith(const std::vector<std::string>& entries);

// A child process, started from argv (argv[0] looked up in PATH) with env,
// in folder cwd, its output and errors going to log_path.  File descriptors
// in inherit stay open in the child.  The child is killed and reaped when
// the object goes.
class ChildProcess {
 public:
  ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env,
               const std::string& cwd, const std::string& log_path,
               const std::vector<int>& inherit = {});
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }
  // Its exit code once it has ended within timeout by itself; -1 when a
  // signal ended it; nullopt when it still runs.
  std::optional<int> WaitForExit(Milliseconds timeout);
  bool Running();
  void Pause();   // SIGSTOP
  void Resume();  // SIGCONT

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
};

// Runs argv to its end within timeout (killed after it); its exit code, or
// -1 when it did not end by itself.  Its output goes to output when given.
int RunCommand(const std::vector<std::string>& argv, const std::vector<std::string>& env,
               Milliseconds timeout, std::string* output = nullptr);

// Checks condition every poll until it holds or timeout has passed.
bool WaitFor(const std::function<bool()>& condition, Milliseconds timeout,
             Milliseconds poll = Milliseconds(20));

// A top-level window as the X server shows it.
struct XWindow {
  unsigned long id = 0;
  std::string title;
  std::vector<std::string> types;  // _NET_WM_WINDOW_TYPE, e.g. "_NET_WM_WINDOW_TYPE_DIALOG"
  bool override_redirect = false;  // a popup: no frame, not managed
  QRect client;                    // in screen coordinates
  QRect frame;                     // the window manager's frame, or the client without one

  bool Is(const std::string& type) const;
};

// The pointer's image as the X server draws it.
struct CursorImage {
  int width = 0, height = 0, xhot = 0, yhot = 0;
  std::vector<std::uint32_t> argb;
  bool operator==(const CursorImage&) const = default;
};

inline void PrintTo(const CursorImage& c, std::ostream* out) {
  *out << c.width << "x" << c.height << " cursor, hot spot " << c.xhot << "," << c.yhot;
}

class Desktop {
 public:
  // Starts an X server, and openbox when window_manager is set, with their
  // logs in folder, on a screen of the given size ("WIDTHxHEIGHT").  nullptr
  // with *why_not set when no X server (or window manager) could start.
  static std::unique_ptr<Desktop> Start(bool window_manager, const std::string& folder,
                                        std::string* why_not,
                                        const std::string& screen = "1024x768");
  ~Desktop();
  Desktop(const Desktop&) = delete;
  Desktop& operator=(const Desktop&) = delete;

  const std::string& display() const { return display_; }  // ":N"
  bool has_window_manager() const { return window_manager_ != nullptr; }

  // This process's environment for a program on this desktop.
  std::vector<std::string> Environment(const std::vector<std::string>& entries = {}) const;

  // Input, through xdotool.  Each returns once xdotool has sent it.
  void Click(QPoint at);
  void MovePointer(QPoint to);
  void Type(const std::string& text);
  void Key(const std::string& keys);  // xdotool key names: "Return", "Tab", "Escape"

  // The whole screen, through import.  A null image when import failed.
  QImage Screenshot();

  // The viewable top-level windows of process pid.
  std::vector<XWindow> Windows(pid_t pid);
  // The one window that the window manager calls active (0 without one).
  unsigned long ActiveWindow();
  // Sends window the window manager's _NET_WM_PING, as a window manager
  // does to find out whether a program still answers; the ping's stamp.
  long Ping(unsigned long window);
  // Waits up to timeout for the answer to the ping of stamp, which the
  // window's client sends to the root window; false when none came.
  bool PingAnswered(long stamp, Milliseconds timeout);
  CursorImage Cursor();
  // Drags the files of paths from a source of its own and drops them at
  // the point at (root coordinates) on window or the child of it that says
  // it takes drops (XDND, as a file manager drops, offering text/uri-list);
  // the target's answer: whether it took the drop, "" when the protocol
  // ran to its end, else what went wrong.
  struct DropOutcome {
    bool accepted = false;
    std::string failed;
  };
  DropOutcome DropFiles(unsigned long window, QPoint at, const std::vector<std::string>& paths,
                        Milliseconds timeout);

 private:
  Desktop() = default;

  std::string folder_;
  std::string display_;
  std::unique_ptr<ChildProcess> server_;
  std::unique_ptr<ChildProcess> window_manager_;
  void* x_ = nullptr;  // the Display of our own connection
  int shots_ = 0;
};

}  // namespace zelvo::testing
