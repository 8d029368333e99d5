/*
 * Runs a private X desktop and drives it in two ways: input and screenshots go through short-lived
 * tool processes, while questions about windows, pointer, pings and drops go over one Xlib
 * connection of its own. Desktop::Start brings up Xvfb, then that connection, then openbox if
 * asked, and the destructor takes them down with the connection first. ChildProcess owns each
 * spawned process and its process group; RunCommand wraps it for tools that run to an end. WaitFor
 * turns polling of the X server into waits with a deadline. Ping must come before PingAnswered,
 * since it selects the events that the latter reads.
 */
#include "testing/x_desktop.h"

// Before Xlib, whose None and Bool macros would break them.
#include <QString>
#include <QUrl>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace zelvo::testing {
namespace {

using Clock = std::chrono::steady_clock;

// Applies separately to Xvfb's display number and to openbox's first sign of life. The openbox
// error text in Start spells out 20 s, so change the two together.
constexpr Milliseconds kServerStart(20000);
constexpr Milliseconds kToolRun(20000);
// How long a child may take to end after SIGTERM before its group gets SIGKILL.
constexpr Milliseconds kTermGrace(3000);

// The last 600 bytes of the file, not whole lines: a log of 650 bytes comes back as "..." and its
// last 600, so the first line may be cut. A file that cannot be opened gives "".
std::string LastLines(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  std::string all = text.str();
  if (all.size() > 600) all = "..." + all.substr(all.size() - 600);
  return all;
}

// Windows come and go while the tests look at them; a request about one
// that has just gone is no failure of the test.
int IgnoreXErrors(Display*, XErrorEvent*) { return 0; }

// The header holds the connection as void* and so needs no Xlib header; every use here casts it
// back.
Display* X(void* x) { return static_cast<Display*>(x); }

// A property of window as 32-bit items (Xlib hands them over as longs).
std::vector<unsigned long> Property32(Display* x, Window window, const char* name, Atom type) {
  // Stays empty when the window is gone, the property is missing or it has another type, so
  // callers need only test for empty. At most 1024 items are read.
  std::vector<unsigned long> items;
  Atom actual_type = 0;
  int actual_format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(x, window, XInternAtom(x, name, False), 0, 1024, False, type, &actual_type,
                         &actual_format, &count, &after, &data) == Success &&
      data != nullptr) {
    // Only format 32 is laid out as longs; reading 8- or 16-bit data that way would run past the
    // buffer.
    if (actual_format == 32) {
      const auto* longs = reinterpret_cast<const unsigned long*>(data);
      items.assign(longs, longs + count);
    }
    // Xlib allocates the buffer even for a property of no items, so it is freed whatever the
    // format was.
    XFree(data);
  }
  return items;
}

// Prefers the UTF-8 _NET_WM_NAME, of which it reads at most 4096 bytes (1024 units of four), and
// falls back to the older WM_NAME through XFetchName when that is missing or empty. A window with
// neither gives "".
std::string Title(Display* x, Window window) {
  std::string title;
  Atom actual_type = 0;
  int actual_format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(x, window, XInternAtom(x, "_NET_WM_NAME", False), 0, 1024, False,
                         XInternAtom(x, "UTF8_STRING", False), &actual_type, &actual_format, &count,
                         &after, &data) == Success &&
      data != nullptr) {
    title.assign(reinterpret_cast<const char*>(data), count);
    XFree(data);
  }
  if (title.empty()) {
    char* name = nullptr;
    if (XFetchName(x, window, &name) != 0 && name != nullptr) {
      title = name;
      XFree(name);
    }
  }
  return title;
}

}  // namespace

bool OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::stringstream folders(path != nullptr ? path : "/usr/bin:/bin");
  std::string folder;
  while (std::getline(folders, folder, ':')) {
    // An empty entry in PATH, as in "/bin::/usr/bin", is skipped and not taken as the current
    // folder.
    if (!folder.empty() && ::access((folder + "/" + program).c_str(), X_OK) == 0) return true;
  }
  return false;
}

std::vector<std::string> EnvironmentWith(const std::vector<std::string>& entries) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
  for (const std::string& entry : entries) {
    // The name keeps its "=", so that "DISPLAY=:5" replaces "DISPLAY=:0" but leaves "DISPLAY_X=1"
    // alone. Every entry must therefore contain an "=".
    const std::string name = entry.substr(0, entry.find('=') + 1);
    env.erase(std::remove_if(env.begin(), env.end(),
                             [&](const std::string& e) { return e.rfind(name, 0) == 0; }),
              env.end());
    // An entry that is only "NAME=" has had its variable erased above and adds nothing. Entries
    // are handled in order, so of two with the same name the later one wins.
    if (entry.size() > name.size()) env.push_back(entry);
  }
  return env;
}

ChildProcess::ChildProcess(const std::vector<std::string>& argv,
                           const std::vector<std::string>& env, const std::string& cwd,
                           const std::string& log_path, const std::vector<int>& inherit) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // File actions run in the child in the order they are added. The log is opened before the change
  // of folder, so a relative log_path counts from this process's folder, not from cwd.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, log_path.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                   0644);
  // Errors share the log's open file with the output, so the two keep their order there. O_APPEND
  // adds to what an earlier child left in the same log.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  // Clears close-on-exec on the descriptor in this process, from where the child inherits it. It
  // stays cleared here afterwards, so a later child would get it too unless it is closed first.
  for (int fd : inherit) ::fcntl(fd, F_SETFD, 0);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // A group of its own, so that whatever it starts goes with it.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  // Group 0 means a new group numbered like the child's own pid, which is why the destructor can
  // signal -pid_.
  posix_spawnattr_setpgroup(&attributes, 0);

  std::vector<char*> args, vars;
  // posix_spawnp wants arrays of char* that end in a null pointer. They point into argv and env,
  // which outlive the call.
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (const std::string& v : env) vars.push_back(const_cast<char*>(v.c_str()));
  vars.push_back(nullptr);
  const int error =
      ::posix_spawnp(&pid_, argv.at(0).c_str(), &actions, &attributes, args.data(), vars.data());
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawnp returns its error number instead of setting errno.
  if (error != 0) {
    pid_ = -1;
    throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(error));
  }
}

ChildProcess::~ChildProcess() {
  // Once the status is known the child has been reaped and its pid may belong to another process,
  // so nothing may be signalled any more.
  if (pid_ <= 0 || status_) return;
  ::kill(-pid_, SIGCONT);
  ::kill(-pid_, SIGTERM);
  // SIGCONT went first because a child stopped by Pause would not act on SIGTERM until it is
  // continued. Only one that outlasts the grace time is killed outright, and the waitpid after
  // that leaves no zombie.
  if (WaitForExit(kTermGrace)) return;
  ::kill(-pid_, SIGKILL);
  ::waitpid(pid_, nullptr, 0);
}

// Polls with WNOHANG every 10 ms. The result is kept in status_ because a child can be reaped only
// once; later calls return it at once. With a timeout of 0 it looks once and does not sleep.
std::optional<int> ChildProcess::WaitForExit(Milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (!status_) {
    int status = 0;
    const pid_t done = ::waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      // A child that calls exit(3) gives 3, one ended by SIGKILL gives -1.
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    } else if (done < 0 && errno != EINTR) {
      // waitpid knows no such child any more, so its exit code is lost; -1 ends the loop instead
      // of waiting for nothing.
      status_ = -1;
    } else if (Clock::now() >= deadline) {
      break;
    } else {
      std::this_thread::sleep_for(Milliseconds(10));
    }
  }
  return status_;
}

// Also reaps a child that has just ended, so its exit code is then ready in status_.
bool ChildProcess::Running() { return !WaitForExit(Milliseconds(0)); }
// Stops the child alone, not its group; processes that it started run on.
void ChildProcess::Pause() { ::kill(pid_, SIGSTOP); }
void ChildProcess::Resume() { ::kill(pid_, SIGCONT); }

int RunCommand(const std::vector<std::string>& argv, const std::vector<std::string>& env,
               Milliseconds timeout, std::string* output) {
  // mkstemp replaces the X's in place, so this must be a writable array. It also creates the file,
  // which the child then opens by name.
  char log[] = "/tmp/zelvo-command-XXXXXX";
  const int fd = ::mkstemp(log);
  if (fd < 0) throw std::runtime_error("mkstemp failed");
  ::close(fd);
  int code = -1;
  {
    // The block ends the child before the log is read: on a timeout the destructor stops and reaps
    // it, so the child itself writes nothing more. value_or turns that timeout into -1, the same
    // as an end by a signal.
    ChildProcess child(argv, env, "", log);
    code = child.WaitForExit(timeout).value_or(-1);
  }
  // The caller gets only the tail that LastLines keeps, at most 600 bytes after a "...".
  if (output != nullptr) *output = LastLines(log);
  ::unlink(log);
  return code;
}

// Tests the condition before the clock, so it is tried at least once even with a timeout of 0, and
// once more after the last sleep. The deadline is not checked while condition itself runs.
bool WaitFor(const std::function<bool()>& condition, Milliseconds timeout, Milliseconds poll) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    if (condition()) return true;
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(poll);
  }
}

bool XWindow::Is(const std::string& type) const {
  return std::find(types.begin(), types.end(), "_NET_WM_WINDOW_TYPE_" + type) != types.end();
}

std::unique_ptr<Desktop> Desktop::Start(bool window_manager, const std::string& folder,
                                        std::string* why_not, const std::string& screen) {
  // Checks the tools before anything is started, so that a missing one gives a reason that names
  // it and not a failure halfway through a test.
  for (const char* tool : {"Xvfb", "xdotool", "import"}) {
    if (!OnPath(tool)) {
      *why_not = std::string(tool) + " is not installed; scripts/install-deps.sh installs it";
      return nullptr;
    }
  }
  if (window_manager && !OnPath("openbox")) {
    *why_not = "openbox is not installed; scripts/install-deps.sh installs it";
    return nullptr;
  }
  // From here on an early return destroys this object, which closes the connection and stops
  // whatever was already started.
  std::unique_ptr<Desktop> desktop(new Desktop);
  desktop->folder_ = folder;

  // Xvfb picks a display number that no other server holds and writes it
  // to the pipe once it takes connections.
  int pipe_ends[2];
  // Both ends are close-on-exec; ChildProcess clears that for the write end alone, so Xvfb never
  // holds the read end.
  if (::pipe2(pipe_ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  const std::string server_log = folder + "/xvfb.log";
  try {
    desktop->server_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{"Xvfb", "-displayfd", std::to_string(pipe_ends[1]), "-screen", "0",
                                 screen + "x24", "-nolisten", "tcp", "-noreset"},
        EnvironmentWith({}), folder, server_log, std::vector<int>{pipe_ends[1]});
  } catch (const std::exception& e) {
    ::close(pipe_ends[0]);
    ::close(pipe_ends[1]);
    *why_not = e.what();
    return nullptr;
  }
  ::close(pipe_ends[1]);
  // This process has closed its write end, so when Xvfb dies, read returns 0 and the loop breaks
  // at once instead of sitting out the deadline. The poll of 100 ms lets the deadline be checked
  // while nothing arrives.
  std::string number;
  const auto deadline = Clock::now() + kServerStart;
  while (number.find('\n') == std::string::npos && Clock::now() < deadline) {
    pollfd ready{pipe_ends[0], POLLIN, 0};
    if (::poll(&ready, 1, 100) <= 0) continue;
    char c = 0;
    if (::read(pipe_ends[0], &c, 1) != 1) break;
    number += c;
  }
  ::close(pipe_ends[0]);
  // The newline marks the number as complete. Without it, "1" might be the start of "12", so
  // digits alone are not accepted.
  if (number.find('\n') == std::string::npos) {
    *why_not = "no X server could start (Xvfb gave no display number): " + LastLines(server_log);
    return nullptr;
  }
  // "99" and a newline become the display ":99".
  number.pop_back();
  desktop->display_ = ":" + number;
  // Holds for the whole process, not just this connection. Xlib's default handler would exit the
  // test on the first request about a vanished window.
  XSetErrorHandler(IgnoreXErrors);
  desktop->x_ = XOpenDisplay(desktop->display_.c_str());
  if (desktop->x_ == nullptr) {
    *why_not = "no connection to the X server on " + desktop->display_;
    return nullptr;
  }
  int event_base = 0, error_base = 0;
  // Cursor depends on this extension, and Xlib clients must query XFIXES before using its other
  // calls.
  if (!XFixesQueryExtension(X(desktop->x_), &event_base, &error_base)) {
    *why_not = "the X server has no XFIXES extension";
    return nullptr;
  }

  if (window_manager) {
    // An empty configuration folder of its own keeps the user's openbox settings from changing how
    // windows are framed or placed.
    const std::string config = folder + "/wm-config";
    std::filesystem::create_directories(config);
    desktop->window_manager_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{"openbox", "--sm-disable"},
        desktop->Environment({"XDG_CONFIG_HOME=" + config}), folder, folder + "/openbox.log");
    Display* x = X(desktop->x_);
    // A window manager sets this property on the root once it is in charge. Programs started
    // earlier might map their windows unmanaged.
    const bool managing = WaitFor(
        [&] {
          return !Property32(x, DefaultRootWindow(x), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW)
                      .empty();
        },
        kServerStart);
    if (!managing) {
      *why_not = "openbox did not start within 20 s: " + LastLines(folder + "/openbox.log");
      return nullptr;
    }
  }
  return desktop;
}

Desktop::~Desktop() {
  // The connection goes while the server still runs: Xlib treats a lost server as a fatal I/O
  // error and would end the whole test process. The window manager also goes before the server it
  // depends on.
  if (x_ != nullptr) XCloseDisplay(X(x_));
  window_manager_.reset();
  server_.reset();
}

std::vector<std::string> Desktop::Environment(const std::vector<std::string>& entries) const {
  std::vector<std::string> all{
      "DISPLAY=" + display_, "WAYLAND_DISPLAY=",      "QT_QPA_PLATFORM=xcb",
      "QT_SCALE_FACTOR=",    "QT_QPA_PLATFORMTHEME=", "QT_STYLE_OVERRIDE="};
  // The caller's entries come last and so win over the defaults: "QT_SCALE_FACTOR=2" sets the
  // variable that the list above has just removed.
  all.insert(all.end(), entries.begin(), entries.end());
  return EnvironmentWith(all);
}

void Desktop::Click(QPoint at) {
  // The click has no coordinates of its own and lands where the pointer is, so the move must have
  // arrived first.
  MovePointer(at);
  RunCommand({"xdotool", "click", "1"}, Environment(), kToolRun);
}

void Desktop::MovePointer(QPoint to) {
  // Not with --sync: that waits its own long while when the pointer is
  // already there.
  RunCommand({"xdotool", "mousemove", std::to_string(to.x()), std::to_string(to.y())},
             Environment(), kToolRun);
  Display* x = X(x_);
  // Asks the server until the pointer is really there. The point must lie on the screen, or the
  // wait runs its full time; its result is not reported to the caller.
  WaitFor(
      [&] {
        Window root = 0, child = 0;
        int root_x = 0, root_y = 0, window_x = 0, window_y = 0;
        unsigned int mask = 0;
        XQueryPointer(x, DefaultRootWindow(x), &root, &child, &root_x, &root_y, &window_x,
                      &window_y, &mask);
        return QPoint(root_x, root_y) == to;
      },
      kToolRun);
}

void Desktop::Type(const std::string& text) {
  // The "--" ends xdotool's options, so a text such as "-5" is typed and not read as one.
  RunCommand({"xdotool", "type", "--delay", "40", "--", text}, Environment(), kToolRun);
}

void Desktop::Key(const std::string& keys) {
  RunCommand({"xdotool", "key", "--delay", "40", keys}, Environment(), kToolRun);
}

QImage Desktop::Screenshot() {
  // The counter gives each shot its own file, shot-1.png first, and the files stay in folder_ for
  // a look after a failed test.
  const std::string path = folder_ + "/shot-" + std::to_string(++shots_) + ".png";
  if (RunCommand({"import", "-display", display_, "-window", "root", path}, Environment(),
                 kToolRun) != 0) {
    return QImage();
  }
  // One fixed format lets tests compare pixels whatever depth the PNG was written with.
  return QImage(QString::fromStdString(path)).convertToFormat(QImage::Format_RGB32);
}

std::vector<XWindow> Desktop::Windows(pid_t pid) {
  Display* x = X(x_);
  const Window root = DefaultRootWindow(x);
  std::vector<XWindow> found;
  // Without a window manager the program's windows are the root's
  // children; openbox puts each into a frame of its own.
  std::function<void(Window, Window, int)> visit = [&](Window parent, Window top, int depth) {
    Window root_return = 0, parent_return = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    // The window may have gone since it was listed; its branch is then skipped.
    if (XQueryTree(x, parent, &root_return, &parent_return, &children, &count) == 0) return;
    std::vector<Window> list(children, children + count);
    if (children != nullptr) XFree(children);
    for (Window child : list) {
      // Remembers the root's child above each window, which is the frame under openbox and the
      // window itself without a window manager.
      const Window this_top = parent == root ? child : top;
      const auto pids = Property32(x, child, "_NET_WM_PID", XA_CARDINAL);
      if (pids.empty() || static_cast<pid_t>(pids[0]) != pid) {
        // Goes down only through windows that do not carry this pid, so a match's own children are
        // not listed. The limit reaches windows up to four levels below the root.
        if (depth < 3) visit(child, this_top, depth + 1);
        continue;
      }
      XWindowAttributes attributes;
      if (XGetWindowAttributes(x, child, &attributes) == 0 || attributes.map_state != IsViewable) {
        continue;
      }
      XWindowAttributes top_attributes;
      if (XGetWindowAttributes(x, this_top, &top_attributes) == 0) continue;
      // The frame is checked as well as the client, so a window counts only when both can be seen.
      if (top_attributes.map_state != IsViewable) continue;
      int screen_x = 0, screen_y = 0;
      Window ignored = 0;
      // A client's own x and y count from its parent, which may be the frame; translating its
      // corner (0, 0) to the root gives screen coordinates.
      XTranslateCoordinates(x, child, root, 0, 0, &screen_x, &screen_y, &ignored);
      XWindow w;
      w.id = child;
      w.title = Title(x, child);
      for (unsigned long atom : Property32(x, child, "_NET_WM_WINDOW_TYPE", XA_ATOM)) {
        if (char* name = XGetAtomName(x, atom)) {
          w.types.emplace_back(name);
          XFree(name);
        }
      }
      w.override_redirect = attributes.override_redirect != 0;
      w.client = QRect(screen_x, screen_y, attributes.width, attributes.height);
      // X gives a window's position with its border but its size without, so both borders are
      // added: 200 wide with a border of 1 makes 202.
      w.frame = QRect(top_attributes.x, top_attributes.y,
                      top_attributes.width + 2 * top_attributes.border_width,
                      top_attributes.height + 2 * top_attributes.border_width);
      found.push_back(w);
    }
  };
  // The root is its own top here only as a start; each of its children becomes the top of its
  // branch.
  visit(root, root, 0);
  return found;
}

unsigned long Desktop::ActiveWindow() {
  Display* x = X(x_);
  const auto active = Property32(x, DefaultRootWindow(x), "_NET_ACTIVE_WINDOW", XA_WINDOW);
  return active.empty() ? 0 : active[0];
}

long Desktop::Ping(unsigned long window) {
  Display* x = X(x_);
  const Window root = DefaultRootWindow(x);
  const Atom protocols = XInternAtom(x, "WM_PROTOCOLS", False);
  const Atom ping = XInternAtom(x, "_NET_WM_PING", False);
  // The answer goes to whoever asks for the root's structure or
  // substructure events, as clients send it.
  XSelectInput(x, root, StructureNotifyMask | SubstructureNotifyMask);
  // Shared by all desktops of the process, so no two pings carry the same stamp; the first is
  // 1001. Not guarded against use from several threads.
  static long serial = 0;
  const long stamp = 1000 + ++serial;  // tells this ping's answer from others
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = protocols;
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(ping);
  event.xclient.data.l[1] = stamp;
  event.xclient.data.l[2] = static_cast<long>(window);
  XSendEvent(x, window, False, NoEventMask, &event);
  // Xlib buffers requests; without the flush the ping might not leave until some later call.
  XFlush(x);
  return stamp;
}

bool Desktop::PingAnswered(long stamp, Milliseconds timeout) {
  Display* x = X(x_);
  const Window root = DefaultRootWindow(x);
  const Atom protocols = XInternAtom(x, "WM_PROTOCOLS", False);
  const Atom ping = XInternAtom(x, "_NET_WM_PING", False);
  const bool answered = WaitFor(
      [&] {
        // Takes every waiting event off the queue and drops those that are not this answer, so an
        // answer to another ping read here is lost. Ask for each ping's answer before sending the
        // next.
        while (XPending(x) > 0) {
          XEvent got;
          XNextEvent(x, &got);
          // The client sends the ping back with the root as its window; that and the stamp tell
          // this answer from any other message.
          if (got.type == ClientMessage && got.xclient.window == root &&
              got.xclient.message_type == protocols &&
              static_cast<Atom>(got.xclient.data.l[0]) == ping && got.xclient.data.l[1] == stamp) {
            return true;
          }
        }
        return false;
      },
      timeout, Milliseconds(5));
  // Ends the selection that Ping made, so root events do not pile up in the queue between pings.
  XSelectInput(x, root, NoEventMask);
  return answered;
}

namespace {

// The window under window at root point (x, y), going down, that carries
// XdndAware, and its version; 0 for none.
Window XdndTarget(Display* x, Window window, int at_x, int at_y, long* version) {
  for (Window here = window; here != 0;) {
    // The outermost window with the property wins, even if a child below it has one too.
    const std::vector<unsigned long> v = Property32(x, here, "XdndAware", XA_ATOM);
    if (!v.empty()) {
      *version = static_cast<long>(v[0]);
      return here;
    }
    int local_x = 0, local_y = 0;
    Window child = 0;
    if (!XTranslateCoordinates(x, DefaultRootWindow(x), here, at_x, at_y, &local_x, &local_y,
                               &child)) {
      return 0;
    }
    // XTranslateCoordinates names the mapped child under the point, or 0 when there is none, which
    // ends the loop.
    here = child;
  }
  return 0;
}

}  // namespace

Desktop::DropOutcome Desktop::DropFiles(unsigned long window, QPoint at,
                                        const std::vector<std::string>& paths,
                                        Milliseconds timeout) {
  Display* x = X(x_);
  DropOutcome outcome;
  auto atom = [x](const char* name) { return XInternAtom(x, name, False); };
  long version = 0;
  const Window target = XdndTarget(x, window, at.x(), at.y(), &version);
  if (target == 0) {
    outcome.failed = "no window there takes drops (XdndAware)";
    return outcome;
  }
  // Both sides must speak the lower version: a target of version 3 is sent 3, and one that offers
  // more than 5 is sent 5.
  version = std::min(version, 5L);
  // The source: a window of ours that owns the selection, with a time of
  // the server's own for it.
  const Window source = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, 1, 1, 0, 0, 0);
  XSelectInput(x, source, PropertyChangeMask);
  // Appending nothing changes no data but still makes the server send a PropertyNotify, whose time
  // is the server's own. The event mask must be set first or that event would not come.
  XChangeProperty(x, source, atom("ZELVO_DROP_TIME"), XA_STRING, 8, PropModeAppend, nullptr, 0);
  XEvent event{};
  do {
    XWindowEvent(x, source, PropertyChangeMask, &event);
  } while (event.type != PropertyNotify);
  const Time time = event.xproperty.time;
  XSetSelectionOwner(x, atom("XdndSelection"), source, time);
  std::string uris;
  for (const std::string& path : paths) {
    uris += QUrl::fromLocalFile(QString::fromStdString(path)).toEncoded().toStdString() + "\r\n";
  }
  const Atom uri_list = atom("text/uri-list");
  auto send = [&](const char* type, long l1, long l2, long l3, long l4) {
    XEvent message{};
    message.xclient.type = ClientMessage;
    message.xclient.window = target;
    message.xclient.message_type = atom(type);
    message.xclient.format = 32;
    message.xclient.data.l[0] = static_cast<long>(source);
    message.xclient.data.l[1] = l1;
    message.xclient.data.l[2] = l2;
    message.xclient.data.l[3] = l3;
    message.xclient.data.l[4] = l4;
    XSendEvent(x, target, False, NoEventMask, &message);
    XFlush(x);
  };
  // The version sits in the top byte, so 5 is sent as 0x05000000. The low bit stays 0, which says
  // that the types offered are all in this message; here there is one.
  send("XdndEnter", version << 24, static_cast<long>(uri_list), 0, 0);
  // The point goes into one value, x above y: (300, 200) is 300 * 65536 + 200 = 19661000.
  send("XdndPosition", 0, (static_cast<long>(at.x()) << 16) | at.y(), static_cast<long>(time),
       static_cast<long>(atom("XdndActionCopy")));
  // The answers, and the target asking for the selection's text.
  enum class Step { kStatus, kFinished } step = Step::kStatus;
  const bool ended = WaitFor(
      [&] {
        // The target may ask for the data before or after the drop, so selection requests are
        // answered in either step.
        while (XPending(x) > 0) {
          XEvent got;
          XNextEvent(x, &got);
          if (got.type == SelectionRequest && got.xselectionrequest.owner == source) {
            const XSelectionRequestEvent& request = got.xselectionrequest;
            XEvent answer{};
            answer.xselection.type = SelectionNotify;
            answer.xselection.requestor = request.requestor;
            answer.xselection.selection = request.selection;
            answer.xselection.target = request.target;
            answer.xselection.time = request.time;
            // None refuses the request. It is replaced only when the target asks for
            // text/uri-list, after the data has been stored in the property it named.
            answer.xselection.property = None;
            if (request.target == uri_list) {
              XChangeProperty(x, request.requestor, request.property, uri_list, 8, PropModeReplace,
                              reinterpret_cast<const unsigned char*>(uris.data()),
                              static_cast<int>(uris.size()));
              answer.xselection.property = request.property;
            }
            // Sent for a refusal too, because the requestor waits for a SelectionNotify either
            // way.
            XSendEvent(x, request.requestor, False, NoEventMask, &answer);
            XFlush(x);
          } else if (got.type == ClientMessage && got.xclient.window == source) {
            // A target may send several XdndStatus messages; only the first counts, so the drop is
            // sent once.
            if (got.xclient.message_type == atom("XdndStatus") && step == Step::kStatus) {
              outcome.accepted = (got.xclient.data.l[1] & 1) != 0;
              if (!outcome.accepted) {
                send("XdndLeave", 0, 0, 0, 0);
                // A refusal is a complete answer, not a failure: accepted is false and failed
                // stays "".
                return true;
              }
              send("XdndDrop", 0, static_cast<long>(time), 0, 0);
              step = Step::kFinished;
            } else if (got.xclient.message_type == atom("XdndFinished")) {
              // Version 5 says there whether the drop was taken.
              if (version >= 5) outcome.accepted = (got.xclient.data.l[1] & 1) != 0;
              return true;
            }
          }
        }
        return false;
      },
      timeout, Milliseconds(5));
  // When only XdndFinished is missing, accepted still holds what XdndStatus said, so look at
  // failed first.
  if (!ended) {
    outcome.failed = step == Step::kStatus ? "the target never answered XdndPosition"
                                           : "the target never finished the drop";
  }
  // The server gives up the selection along with its owner window, so the next drop starts with a
  // new one.
  XDestroyWindow(x, source);
  XFlush(x);
  return outcome;
}

CursorImage Desktop::Cursor() {
  CursorImage cursor;
  if (XFixesCursorImage* image = XFixesGetCursorImage(X(x_))) {
    cursor.width = image->width;
    cursor.height = image->height;
    cursor.xhot = image->xhot;
    cursor.yhot = image->yhot;
    for (int i = 0; i < image->width * image->height; ++i) {
      // XFIXES hands each 32-bit ARGB pixel over in an unsigned long, which may be 64 bits wide;
      // the cast keeps the pixel.
      cursor.argb.push_back(static_cast<std::uint32_t>(image->pixels[i]));
    }
    // One call frees the pixels too, since they are part of the same block. Without an image the
    // result stays 0 by 0 with no pixels.
    XFree(image);
  }
  return cursor;
}

}  // namespace zelvo::testing
