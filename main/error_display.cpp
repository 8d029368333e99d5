#include "main/error_display.h"

#include <QApplication>
#include <QFont>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>

namespace zelvo {
namespace {

// The window system's title font is its own; a bold font a little larger
// than the application's stands for it.
constexpr int kSmallestTitlePixels = 14;
// Beside its caption a title bar holds the window's icon and three buttons,
// each about as wide as the bar is high, and margins at both ends.
constexpr int kTitleBarItems = 4;
constexpr int kTitleBarMargins = 32;

}  // namespace

int ErrorBoxWidth(const QString& caption) {
  QFont font = QApplication::font();
  font.setBold(true);
  if (QFontInfo(font).pixelSize() < kSmallestTitlePixels) font.setPixelSize(kSmallestTitlePixels);
  const QFontMetrics metrics(font);
  const int bar_height = metrics.height() + metrics.height() / 2;
  return metrics.horizontalAdvance(caption) + kTitleBarItems * bar_height + kTitleBarMargins;
}

void QtErrorDisplay::ShowError(const std::string& text) {
  const QString caption = QApplication::applicationDisplayName();
  QMessageBox box(QMessageBox::Critical, caption, QString::fromStdString(text), QMessageBox::Ok,
                  parent_);
  box.setTextFormat(Qt::PlainText);  // a message may quote any bytes, "<" among them
  box.setWindowModality(Qt::ApplicationModal);
  // A short message makes a box narrower than its caption, which the window
  // system then cuts; a row as wide as the caption needs keeps it whole.
  if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
    grid->addItem(new QSpacerItem(ErrorBoxWidth(caption), 0, QSizePolicy::Fixed), grid->rowCount(),
                  0, 1, grid->columnCount());
  }
  box.exec();
}

}  // namespace zelvo
