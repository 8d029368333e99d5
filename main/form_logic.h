// What the main window does, the same with every window toolkit: the
// "Browse" click from the dialog to "klaar", the text of the error box, the
// one wrapper through which every handler of the window runs, the choice of
// the fonts and the status line's colour.  Each toolkit's TForm1 draws the
// controls, implements FormView, measures texts and forwards its events
// here.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "conversion/conversion.h"
#include "main/form_layout.h"

namespace zelvo {

// The status line's texts (main/form_layout.h).
using layout::kConvertingStatus;
using layout::kDoneStatus;
std::string ConvertingText(std::uint16_t percent);  // "Converting - 42%"

// The text of the error box for an error's message, in UTF-8: the message
// as a message line shows record bytes (DisplayText: decoded from
// Windows-1252, control bytes such as NUL or a line break written as
// \xHH, so that the box shows every byte and none vanishes or cuts the text
// short), and one ".", whatever its last character.
std::string ErrorBoxText(std::string_view message);

// What files dropped on the window choose, as the dialog would let them be
// chosen: one file, not a folder; nullopt for none, more than one, a folder
// or a name of no file on a disk (""), which the window refuses.
std::optional<std::string> DroppedChoice(const std::vector<std::string>& paths);

// The smallest character height to which a stand-in font shrinks.
inline constexpr int kSmallestFontPixels = 6;

// A font as FitFont chooses it: a family of the toolkit's list, by its
// place there, at a character height.
struct FontFit {
  std::size_t family;
  int pixels;
};

// The first of family_count families that draws as it is
// (draws_as_is(family): the system has it, at that weight and on that
// screen) and in which every text fits its box at pixels
// (texts_fit(family, pixels), the toolkit's own measuring); or, when none
// does, the last family at the largest height from pixels down to
// kSmallestFontPixels at which texts_fit holds, kSmallestFontPixels when it
// holds at none.  REQUIRES: family_count > 0.
FontFit FitFont(std::size_t family_count, int pixels,
                const std::function<bool(std::size_t family)>& draws_as_is,
                const std::function<bool(std::size_t family, int pixels)>& texts_fit);

// A colour by its red, green and blue components, 0 to 255.
struct Rgb {
  int red, green, blue;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

// The status line's colour on a window of colour window whose texts are in
// colour text: black on a light window, text on a dark one, one whose
// lightness (the mean of its largest and smallest component) is under half
// of 255.
Rgb StatusColour(Rgb window, Rgb text);

// The one place where errors reach the user.
class ErrorDisplay {
 public:
  virtual ~ErrorDisplay() = default;

  // Shows text (UTF-8, ErrorBoxText) in the error box: the application's title as caption, the stop
  // icon, one OK button, modal for the whole application.  Returns once the user has dismissed it.
  virtual void ShowError(const std::string& text) = 0;
};

// Shows the exception being handled: the box text of its message
// (CurrentExceptionMessage).  A display that fails in turn is given up on.
// REQUIRES: called inside a catch block.
void ShowCurrentException(ErrorDisplay& display) noexcept;

// Runs handler(); whatever escapes it ends it there and is shown by
// display, and RunHandler returns normally.  No exception leaves it, so
// none crosses the toolkit's frames or a window procedure.
template <typename Handler>
void RunHandler(ErrorDisplay& display, Handler&& handler) noexcept {
  try {
    std::forward<Handler>(handler)();
  } catch (...) {
    ShowCurrentException(display);
  }
}

// The main window as BrowseAndConvert drives it.
class FormView : public ErrorDisplay {
 public:
  // Shows OpenDialog1 modally.  The confirmed full name, or nullopt when
  // the user cancelled or the dialog failed.
  virtual std::optional<std::string> ChooseFile() = 0;

  // Sets Label4's text; it is drawn when the event loop runs again.
  virtual void SetStatus(const std::string& text) = 0;

  // Tells a screen reader that the status line reads text: that becomes
  // Label4's accessible name, and a screen reader is told of the change.
  // Which statuses are told is ProgressReports' choice.
  virtual void TellStatus(const std::string& text) = 0;

  // Sets Edit1's text.
  virtual void SetFileName(const std::string& bare_name) = 0;

  // Shows or takes away the wait cursor over the application's windows.
  // Never throws.
  virtual void SetWaitCursor(bool on) noexcept = 0;

  // Draws the whole window at once.  What the closed dialog uncovers is
  // drawn as the window system exposes it, while KeepAlive runs.
  virtual void PaintNow() = 0;

  // Called at every report of a conversion, which holds the event loop:
  // every few milliseconds, lets the window system have what it needs
  // (what was uncovered is repainted; the window manager's and a screen
  // reader's questions are answered), while the user's input (a click, a
  // key, the close box) stays queued until the conversion has ended.
  virtual void KeepAlive() = 0;

  // How often KeepAlive gives the window system its turn: often enough that
  // a window moved over the form and away leaves nothing behind to the eye,
  // a ping of the window manager's is answered long before it gives up, and
  // a screen reader, which asks one question after another about each
  // change it is told of, keeps up with the conversion.
  static constexpr int kKeepAliveEveryMs = 5;

  // Sets Label4 to status and ProgressBar1 to percent, both drawn at once:
  // the conversion holds the event loop.
  virtual void ShowProgress(std::uint16_t percent, const std::string& status) = 0;
};

// Shows one conversion's reports and tells a screen reader of its
// statuses, at a pace that the eye and a screen reader can follow.  A
// report that changes the percentage is drawn (ShowProgress) at once if it
// is the first, else once kDrawEveryMs have passed since the last drawn: a
// large collection reports thousands of times a second.  A status is told
// (TellStatus) at the start, then with a drawing once kTellEveryMs have
// passed since the last told.  Whether the conversion ends or fails, its
// last report is drawn and the status that stands at the end is told.  A
// screen reader told of every percentage, or of the bar's every position,
// falls behind the program, and what comes while it is far behind, "klaar"
// among it, it drops unspoken.
class ProgressReports {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr int kDrawEveryMs = 100;
  static constexpr int kTellEveryMs = 5000;

  // Tells kConvertingStatus, which the line shows.
  explicit ProgressReports(FormView& form, Clock::time_point (*now)() = &Clock::now);
  // A conversion that failed: its last report drawn, the status that
  // stands told.  Never throws.
  ~ProgressReports();
  ProgressReports(const ProgressReports&) = delete;
  ProgressReports& operator=(const ProgressReports&) = delete;

  // A report of the conversion.
  void Report(std::uint16_t percent);
  // The conversion has ended: its last report drawn, and kDoneStatus shown
  // and told.
  void Done();

 private:
  void Draw();
  void Tell();

  FormView& form_;
  Clock::time_point (*now_)();
  std::optional<std::uint16_t> reported_, drawn_;
  Clock::time_point drawn_at_, told_at_;
  std::string status_ = kConvertingStatus;  // the line's
  bool told_ = false;
  bool done_ = false;
};

// The two parts of a name that the dialog returned, divided as the
// system's paths divide (storage/path.h): the folder in which the
// collection is converted ("" for the current one) and the bare name, at
// most 255 characters.
struct ChosenFile {
  std::string folder;
  std::string bare_name;
};
ChosenFile SplitChosenName(std::string_view full_name);

// "Browse": lets the user choose a file and converts its collection in the
// chosen file's folder with files.  A cancelled dialog changes nothing.
// Otherwise Label4 reads "Converting", Edit1 the bare name; the window is
// drawn whole and the wait cursor shows while the conversion runs; its
// reports are shown and its statuses told as ProgressReports paces them;
// at the end Label4 reads "klaar".  Throws whatever the conversion throws,
// the texts and the bar showing its last report before the failure, the
// wait cursor gone.
void BrowseAndConvert(FormView& form, FileSet& files);

}  // namespace zelvo
