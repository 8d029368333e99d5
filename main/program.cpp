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
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "main/main.h"
#include "storage/display_text.h"
#include "storage/os.h"

namespace {

constexpr const char* kProgram = "zelvo-convertor";
constexpr int kUsageError = 2;
constexpr int kNoDisplay = 1;

constexpr const char* kHelp =
    "Usage: zelvo-convertor [FILE]\n"
    "Opens the Zelvo Convertor window, which converts a Zelvo collection of\n"
    "version 1.0x/1.1x to version 1.2x: \"Browse\" asks for a file of the\n"
    "collection, normally its album file (NAME.alb), and the new files (.dx,\n"
    ".cd, .sg) are written beside the old ones.  With FILE, that file's\n"
    "collection is converted at once, as if FILE had been chosen with \"Browse\".\n"
    "\n"
    "  --help     show this help and exit\n"
    "  --version  show the version and exit\n"
    "\n"
    "The window needs a graphical display; zelvo-convert converts without one.\n";

// What the command line asks for.
struct CommandLine {
  enum class Action { kWindow, kHelp, kVersion, kUsageError };
  Action action = Action::kWindow;
  std::optional<std::string> file;  // the collection to convert at once
  std::string error;                // for kUsageError
};

CommandLine UsageErrorOf(const std::string& what) {
  return {CommandLine::Action::kUsageError, std::nullopt, what};
}

// Read before the application object exists, so that --help needs no
// display.  Qt's own options (-platform, -display) are not taken: the
// window has none of its own.
CommandLine ParseArguments(int argc, char** argv) {
  CommandLine line;
  bool options_end = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (!options_end && arg == "--") {
      options_end = true;
      continue;
    }
    if (!options_end && arg.size() > 1 && arg.front() == '-') {
      if (arg == "--help" || arg == "-h") return {CommandLine::Action::kHelp, std::nullopt, {}};
      if (arg == "--version") return {CommandLine::Action::kVersion, std::nullopt, {}};
      const std::string shown = zelvo::EscapeControls(arg);
      std::string what = "unknown option '" + shown;
      what += "' (a FILE that starts with \"-\" is written ./";
      what += shown;
      what += ")";
      return UsageErrorOf(what);
    }
    if (arg.empty()) return UsageErrorOf("FILE may not be empty");
    if (line.file) return UsageErrorOf("one FILE at a time: the window converts one collection");
    line.file = arg;
  }
  return line;
}

int UsageError(const std::string& what) {
  std::fprintf(stderr, "%s: %s\nUsage: %s [FILE]  (--help for more)\n", kProgram, what.c_str(),
               kProgram);
  return kUsageError;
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
  if (!zelvo::FillClosedStandardStreams()) return 1;  // before anything is opened
  const CommandLine line = ParseArguments(argc, argv);
  switch (line.action) {
    case CommandLine::Action::kHelp:
      std::fputs(kHelp, stdout);
      return std::fflush(stdout) == 0 && std::ferror(stdout) == 0 ? 0 : 1;
    case CommandLine::Action::kVersion:
      std::printf("%s %s\n", kProgram, ZELVO_VERSION);
      return std::fflush(stdout) == 0 && std::ferror(stdout) == 0 ? 0 : 1;
    case CommandLine::Action::kUsageError:
      return UsageError(line.error);
    case CommandLine::Action::kWindow:
      break;
  }
  if (const std::optional<std::string> why = MissingDisplay()) {
    SayNoDisplay(*why);
    return kNoDisplay;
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
