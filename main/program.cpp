// zelvo-convertor: the Zelvo Convertor's window.
//
//   zelvo-convertor [FILE]
//
// Without FILE the window opens and waits for "Browse".  With FILE, a file
// of a collection (as a file manager hands it over), the window opens and
// converts that collection at once, as if FILE had been chosen in the
// dialog.  --help and --version print and end without a window; any other
// option, or a second FILE, is a usage error (exit 2).  Without a display
// to show the window on it says so in one line and ends with 1.
#include <QApplication>
#include <QByteArray>
#include <QGuiApplication>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <algorithm>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "main/main.h"
#include "main/program_args.h"
#include "storage/display_text.h"
#include "storage/os.h"

namespace {

constexpr const char* kProgram = zelvo::kWindowProgram;
constexpr int kNoDisplay = 1;
// The address space that the toolkit's start takes beyond what the program
// holds when main begins, with room to spare (measured: about 45 MiB).
constexpr std::size_t kStartUpRoom = std::size_t{64} << 20;

int UsageError(const std::string& what) {
  std::fputs(zelvo::WindowUsageErrorText(what).c_str(), stderr);
  return zelvo::kWindowUsageError;
}

// The one line for a window that cannot show, with why.
void SayNoDisplay(const std::string& why) {
  std::fprintf(stderr,
               "%s: needs a graphical display, but %s; to convert without one, use "
               "zelvo-convert PATH\n",
               kProgram, why.c_str());
  std::fflush(stderr);
}

std::string Variable(const char* name) {
  return zelvo::EscapeControls(qEnvironmentVariable(name).toStdString());
}

// Why no platform that Qt is asked for has a display to open, or nullopt
// when one has (or is one that needs none, such as offscreen or vnc, which
// Qt itself then tries).  Qt takes xcb when QT_QPA_PLATFORM names none.
std::optional<std::string> MissingDisplay() {
  const bool x11 = !qEnvironmentVariableIsEmpty("DISPLAY");
  const bool wayland = !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
  const QStringList platforms =
      qEnvironmentVariable("QT_QPA_PLATFORM").split(QLatin1Char(';'), Qt::SkipEmptyParts);
  if (platforms.isEmpty()) {
    if (x11 || wayland) return std::nullopt;
    return "DISPLAY and WAYLAND_DISPLAY are empty";
  }
  bool x11_asked = false, wayland_asked = false;
  for (const QString& entry : platforms) {
    const QString name = entry.section(QLatin1Char(':'), 0, 0);  // "xcb:option=..."
    if (name == QLatin1String("xcb")) {
      if (x11) return std::nullopt;
      x11_asked = true;
    } else if (name.startsWith(QLatin1String("wayland"))) {
      if (wayland) return std::nullopt;
      wayland_asked = true;
    } else {
      return std::nullopt;
    }
  }
  const char* empty = x11_asked && wayland_asked ? "DISPLAY and WAYLAND_DISPLAY are empty"
                      : x11_asked                ? "DISPLAY is empty"
                                                 : "WAYLAND_DISPLAY is empty";
  return "QT_QPA_PLATFORM=" + Variable("QT_QPA_PLATFORM") + " and " + empty;
}

// Qt's messages while the application object starts are held back, and let
// through once it has started.  Qt ends a start that cannot open the
// display, or load the platform plugin, with a fatal message and an abort;
// here that is the one line of a window that cannot show, and exit 1.
QStringList* held_messages = nullptr;

void StartingMessages(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (type == QtFatalMsg) {
    const std::string platform = qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")
                                     ? std::string("xcb")
                                     : Variable("QT_QPA_PLATFORM");
    std::string why = "Qt could not open one (platform " + platform;
    if (platform == "xcb") why += ", DISPLAY=" + Variable("DISPLAY");
    SayNoDisplay(why + ")");
    std::_Exit(kNoDisplay);
  }
  if (held_messages != nullptr) held_messages->append(qFormatLogMessage(type, context, text));
}

}  // namespace

int main(int argc, char** argv) {
  zelvo::KeepStartUpWatch();
  if (!zelvo::FillClosedStandardStreams()) return 1;  // before anything is opened
  // Read before the application object exists, so that --help needs no
  // display.  Qt's own options (-platform, -display) are not taken: the
  // window has none of its own.
  const zelvo::WindowCommandLine line = zelvo::ParseWindowArguments(
      std::vector<std::string>(argv + std::min(argc, 1), argv + argc), false);
  switch (line.action) {
    case zelvo::WindowCommandLine::Action::kHelp:
      std::fputs(zelvo::WindowHelpText(false).c_str(), stdout);
      return std::fflush(stdout) == 0 && std::ferror(stdout) == 0 ? 0 : 1;
    case zelvo::WindowCommandLine::Action::kVersion:
      std::fputs(zelvo::WindowVersionText(ZELVO_VERSION).c_str(), stdout);
      return std::fflush(stdout) == 0 && std::ferror(stdout) == 0 ? 0 : 1;
    case zelvo::WindowCommandLine::Action::kUsageError: return UsageError(line.error);
    case zelvo::WindowCommandLine::Action::kWindow: break;
  }
  if (const std::optional<std::string> why = MissingDisplay()) {
    SayNoDisplay(*why);
    return kNoDisplay;
  }

  // Qt and the libraries under it end the process, or crash, where memory
  // runs short while they start: a start without the room it takes ends
  // here, as any other lack of memory ends the window.
  if (!zelvo::HasRoomFor(kStartUpRoom)) {
    zelvo::SayOutOfMemory(kProgram);
    return 1;
  }

  // Only the program's own name reaches Qt: the arguments are the window's.
  int qt_argc = 1;
  QStringList messages;
  held_messages = &messages;
  const QtMessageHandler previous = qInstallMessageHandler(StartingMessages);
  QApplication application(qt_argc, argv);
  qInstallMessageHandler(previous);
  held_messages = nullptr;
  for (const QString& message : messages) std::fprintf(stderr, "%s\n", qPrintable(message));

  // A file-size limit then fails the write with "I/O error 112" instead of
  // killing the program.
  std::signal(SIGXFSZ, SIG_IGN);
  zelvo::SetUpApplication();
  // The desktop entry the window belongs to (a Wayland compositor's app id).
  QGuiApplication::setDesktopFileName(QStringLiteral(ZELVO_APP_ID));

  zelvo::TForm1 Form1;
  Form1.show();
  if (line.file) {
    // Once the event loop runs; the conversion waits for the window to show.
    QTimer::singleShot(0, &Form1, [&Form1, &line] { Form1.ConvertFile(*line.file); });
  }
  QApplication::exec();
  return 0;
}
