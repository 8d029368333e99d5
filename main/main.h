// The main window of the Zelvo Convertor.
//
// It explains what the utility does, lets the user pick a file of a
// collection with "Browse" and converts that collection at once, in the
// picked file's folder: the picked file's name shows in a read-only box, the
// progress in a bar and a status line that reads "klaar" at the end.  "Exit"
// and the close box close the window, which ends the application.
#pragma once

#include <QElapsedTimer>
#include <QFont>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "conversion/conversion.h"
#include "main/form_layout.h"
#include "main/form_logic.h"

class QDragEnterEvent;
class QDropEvent;
class QEvent;
class QMimeData;
class QFileDialog;
class QIcon;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace zelvo {

// The first family of families in which every text fits its box at the
// given character height (bold when asked), or, when none fits, the last
// family at the largest smaller height at which they do (FitFont).  A
// family counts only where it draws at that height as it is: bitmap faces
// on a screen of device pixel ratio 1 and at their own sizes, synthetic
// bold only for outlines.
QFont FittingFont(const QStringList& families, int pixels, bool bold,
                  std::span<const layout::FittedText> texts);

// The families that FittingFont tries for the window: "MS Sans Serif" where
// the system has it or Debian's copy of Wine's fonts brings it (loaded for
// this process on the first call), then the system's own sans-serif font.
QStringList WindowFamilies();

// The application's icon and the window's: one 32 x 32 image, 256 colours.
QIcon ApplicationIcon();

// Gives the application its title, "Zelvo Convertor", as its name and the
// display name that captions its error boxes, and its icon.  REQUIRES: the
// QApplication exists.
void SetUpApplication();

// The window on Qt.  It draws and forwards: what Browse does is
// BrowseAndConvert's, every handler runs through RunHandler.
class TForm1 : public QWidget, private FormView {
  Q_OBJECT

 public:
  explicit TForm1(QWidget* parent = nullptr);
  TForm1(const TForm1&) = delete;
  TForm1& operator=(const TForm1&) = delete;

  // Converts the collection of full_name (the bytes of a path, relative to
  // the current folder or whole) exactly as if it had been chosen in the
  // dialog: the same texts, progress and error box, and the dialog opens
  // next in its folder with its full name.  A file manager opens a
  // collection with the program this way.
  void ConvertFile(const std::string& full_name);

 protected:
  void changeEvent(QEvent* event) override;
  // One file dropped on the window (from a file manager) is taken as a
  // choice in the dialog; anything else is refused, and so is a drop
  // while a conversion runs.
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  // The tests and the benchmark reach the components through it.
  friend struct TForm1Access;

  // The components, owned by the window.  The dialog is a window of its
  // own, shown only while the user picks a file.
  QFileDialog* OpenDialog1 = nullptr;
  QPushButton* Button1 = nullptr;  // "Browse"
  QLineEdit* Edit1 = nullptr;      // the picked file's name, read-only
  QLabel* Label1 = nullptr;        // in front of Edit1
  QPushButton* Button2 = nullptr;  // "Exit"
  QLabel* Label2 = nullptr;
  QLabel* Label3 = nullptr;
  QLabel* Label4 = nullptr;         // the status line
  QWidget* StatusNotice = nullptr;  // the status line's notice to a screen reader
  QProgressBar* ProgressBar1 = nullptr;

  // Closes the window.
  void Button2Click();

  // Lets the user pick a file and converts its collection
  // (BrowseAndConvert).  Throws whatever the conversion throws.
  void Button1Click();

  // FormView: the dialog, the controls, the cursor and the error box.
  std::optional<std::string> ChooseFile() override;
  void SetStatus(const std::string& text) override;
  void TellStatus(const std::string& text) override;
  void SetFileName(const std::string& bare_name) override;
  void SetWaitCursor(bool on) noexcept override;
  void PaintNow() override;
  void KeepAlive() override;
  void ShowProgress(std::uint16_t percent, const std::string& status) override;
  void ShowError(const std::string& text) override;

  // Sets up the dialog for its next opening: in the last choice's folder,
  // with the last choice's full name selected in its name field.
  void PrepareDialog();

  // Lets the dialog's list follow changes in its folder while it is open,
  // and not while it is closed.
  void WatchDialogFolder(bool watch);

  // Keeps the dialog, frame and all, inside the available area of the
  // window's screen, whatever the scale: no larger than it, and on it.
  void FitDialogToScreen();

  // The status line's colour in every colour group (StatusColour).
  void ColourStatusLine();

  FileSet files_;                          // reused by every conversion
  QElapsedTimer alive_;                    // since the window system last had its turn
  QString chosen_name_;                    // the last confirmed full name, "" before the first
  std::optional<std::string> given_name_;  // ConvertFile's, for the next ChooseFile
  bool busy_ = false;                      // a conversion runs: the wait cursor shows
};

}  // namespace zelvo
