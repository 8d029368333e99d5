// The main window of the Zelvo Convertor.
//
// It explains what the utility does, lets the user pick a file of a
// collection with "Browse" and converts that collection at once, in the
// picked file's folder: the picked file's name shows in a read-only box, the
// progress in a bar and a status line that reads "klaar" at the end.  "Exit"
// and the close box close the window, which ends the application.
#pragma once

#include <QString>
#include <QWidget>

#include "conversion/conversion.h"

class QFileDialog;
class QIcon;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace zelvo {

// The application's icon and the window's: one 32 x 32 image, 256 colours.
QIcon ApplicationIcon();

// Gives the application its title, "Zelvo Convertor", as its name and the
// display name that captions its error boxes, and its icon.  REQUIRES: the
// QApplication exists.
void SetUpApplication();

class TForm1 : public QWidget {
  Q_OBJECT

 public:
  explicit TForm1(QWidget* parent = nullptr);
  ~TForm1() override;
  TForm1(const TForm1&) = delete;
  TForm1& operator=(const TForm1&) = delete;

  // The components, owned by the window.  The dialog is a window of its
  // own, shown only while the user picks a file.
  QFileDialog* OpenDialog1;
  QPushButton* Button1;  // "Browse"
  QLineEdit* Edit1;      // the picked file's name, read-only
  QLabel* Label1;        // in front of Edit1
  QPushButton* Button2;  // "Exit"
  QLabel* Label2;
  QLabel* Label3;
  QLabel* Label4;  // the status line
  QProgressBar* ProgressBar1;

 private:
  // Closes the window.
  void Button2Click();

  // Lets the user pick a file and converts its collection.  A cancelled
  // dialog changes nothing.  Otherwise the status line reads "Converting",
  // Edit1 the picked file's name, and after each converted index record the
  // bar and the status line show the percentage; at the end the status line
  // reads "klaar".  Throws whatever the conversion throws, leaving the texts
  // and the bar as the last step before the failure set them.
  void Button1Click();

  FileSet files_;        // reused by every conversion
  QString chosen_name_;  // the last confirmed full name, "" before the first
};

}  // namespace zelvo
