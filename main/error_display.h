// The Qt window's error display, and the wrapper that brings errors there.
//
// Every handler of the window runs through RunHandler.  Whatever escapes a
// handler ends it there and is shown in a message box; no exception ever
// leaves RunHandler, so none crosses a Qt frame.  The box's text and the
// wrapper are the window's own (main/form_logic.h); this is how Qt shows
// them.
#pragma once

#include <QString>
#include <string>
#include <string_view>
#include <utility>

#include "main/form_logic.h"

class QWidget;

namespace zelvo {

// The text of message bytes as Windows-1252 characters (Windows1252CodePoint).
QString Windows1252ToQString(std::string_view bytes);

// The least width of an error box whose title bar shows caption whole.
int ErrorBoxWidth(const QString& caption);

// Error boxes over parent (which may be null): text decoded from
// Windows-1252, the application's display name as caption, the critical
// icon and a single OK button, application-modal.
class QtErrorDisplay : public ErrorDisplay {
 public:
  explicit QtErrorDisplay(QWidget* parent) : parent_(parent) {}
  void ShowError(const std::string& text) override;

 private:
  QWidget* parent_;
};

// Runs handler(); an exception that escapes it is shown over parent, and
// then RunHandler returns normally.
template <typename Handler>
void RunHandler(QWidget* parent, Handler&& handler) noexcept {
  QtErrorDisplay display(parent);
  RunHandler(static_cast<ErrorDisplay&>(display), std::forward<Handler>(handler));
}

}  // namespace zelvo
