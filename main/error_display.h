// The one place where errors reach the user, and the wrapper that brings
// them there.
//
// Every handler of the window runs through RunHandler.  Whatever escapes a
// handler ends it there and is shown by ShowApplicationError; no exception
// ever leaves RunHandler, so none crosses a Qt frame.
#pragma once

#include <QString>
#include <string_view>
#include <utility>

class QWidget;

namespace zelvo {

// The text of message bytes as Windows-1252 characters: ASCII as it is,
// 0x80 to 0x9F by the Windows-1252 table (its five unassigned bytes as the
// control characters of the same number) and 0xA0 to 0xFF as Latin-1.
QString Windows1252ToQString(std::string_view bytes);

// The least width of an error box whose title bar shows caption whole.
int ErrorBoxWidth(const QString& caption);

// Shows the error box: the message with one "." appended, the application's
// display name as caption, the critical icon and a single OK button,
// application-modal over parent (which may be null).  Returns when the user
// has dismissed it.
void ShowApplicationError(std::string_view message, QWidget* parent);

// Shows the exception that is being handled.  REQUIRES: called inside a
// catch block.  std::bad_alloc reads "Out of memory", other std::exceptions
// their what(), anything else "Unknown error".
void ShowCurrentException(QWidget* parent) noexcept;

// Runs handler(); an exception that escapes it is shown over parent, and
// then RunHandler returns normally.
template <typename Handler>
void RunHandler(QWidget* parent, Handler&& handler) noexcept {
  try {
    std::forward<Handler>(handler)();
  } catch (...) {
    ShowCurrentException(parent);
  }
}

}  // namespace zelvo
