// The Qt window's error display.
//
// Every handler of the window runs through RunHandler (main/form_logic.h).
// Whatever escapes a handler ends it there and is shown in a message box; no
// exception ever leaves RunHandler, so none crosses a Qt frame.  The box's
// text and the wrapper are the window's own; this is how Qt shows them.
#pragma once

#include <QString>
#include <string>

#include "main/form_logic.h"

class QWidget;

namespace zelvo {

// The least width of an error box whose title bar shows caption whole.
int ErrorBoxWidth(const QString& caption);

// Error boxes over parent (which may be null): the text of ErrorBoxText,
// the application's display name as caption, the critical
// icon and a single OK button, application-modal.
class QtErrorDisplay : public ErrorDisplay {
 public:
  explicit QtErrorDisplay(QWidget* parent) : parent_(parent) {}
  void ShowError(const std::string& text) override;

 private:
  QWidget* parent_;
};

}  // namespace zelvo
