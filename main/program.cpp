// zelvo-convertor: the Zelvo Convertor's window.  It takes no command line.
#include <QApplication>
#include <csignal>

#include "main/main.h"
#include "storage/os.h"

int main(int, char** argv) {
  if (!zelvo::FillClosedStandardStreams()) return 1;  // before Qt opens anything
  // Only the program's own name reaches Qt: no argument is read.
  int qt_argc = 1;
  QApplication application(qt_argc, argv);
  // A file-size limit then fails the write with "I/O error 112" instead of
  // killing the program.
  std::signal(SIGXFSZ, SIG_IGN);
  zelvo::SetUpApplication();

  zelvo::TForm1 Form1;
  Form1.show();
  QApplication::exec();
  return 0;
}
