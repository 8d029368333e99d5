// The Qt side of the window's tests: one QApplication for the whole test
// program, set up as the program sets itself up, a way to act on a modal
// dialog from inside the event loop that its exec() runs, and the window's
// components as the tests reach them (Of).
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <ostream>
#include <string>

#include "main/form_access.h"
#include "main/main.h"

// Failures show texts as text.
inline void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << text.toStdString() << '"';
}

namespace zelvo::testing {

inline TForm1Access Of(const TForm1& form) { return TForm1Access(form); }

// The folder that XDG_CONFIG_HOME points at while the tests run; the tests
// check that nothing lands there.
const std::string& ConfigFolder();

// Once the active modal widget is a T and visible, runs action on it.  The
// poll lives as long as scope.  After 10 s without one the test fails and
// whatever modal widget is up is closed, so that a test fails instead of
// hanging.
template <typename T>
void WhenModal(QObject* scope, std::function<void(T*)> action) {
  auto* timer = new QTimer(scope);
  auto* started = new QElapsedTimer;
  started->start();
  QObject::connect(timer, &QTimer::timeout, timer, [timer, started, action] {
    if (auto* modal = qobject_cast<T*>(QApplication::activeModalWidget());
        modal != nullptr && modal->isVisible()) {
      timer->stop();
      timer->deleteLater();
      action(modal);
    } else if (started->elapsed() > 10000) {
      timer->stop();
      timer->deleteLater();
      ADD_FAILURE() << "no " << T::staticMetaObject.className() << " came up";
      if (QWidget* other = QApplication::activeModalWidget()) other->close();
    }
  });
  QObject::connect(timer, &QObject::destroyed, [started] { delete started; });
  timer->start(10);
}

}  // namespace zelvo::testing
