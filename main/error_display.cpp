#include "main/error_display.h"

#include <QApplication>
#include <QFont>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>
#include <exception>
#include <new>
#include <string>

#include "storage/errors.h"

namespace zelvo {
namespace {

// Windows-1252 at 0x80..0x9F.  The unassigned 0x81, 0x8D, 0x8F, 0x90 and
// 0x9D stay the control characters of the same number, as Windows maps them.
constexpr char16_t kHighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80..87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88..8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90..97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98..9F
};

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

QString Windows1252ToQString(std::string_view bytes) {
  QString text;
  text.reserve(static_cast<qsizetype>(bytes.size()));
  for (char c : bytes) {
    auto byte = static_cast<unsigned char>(c);
    text.append(QChar(byte >= 0x80 && byte <= 0x9F ? kHighControls[byte - 0x80]
                                                   : static_cast<char16_t>(byte)));
  }
  return text;
}

void ShowApplicationError(std::string_view message, QWidget* parent) {
  const QString caption = QApplication::applicationDisplayName();
  QMessageBox box(QMessageBox::Critical, caption, Windows1252ToQString(message) + u'.',
                  QMessageBox::Ok, parent);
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

void ShowCurrentException(QWidget* parent) noexcept {
  try {
    std::string message;
    try {
      throw;
    } catch (const std::bad_alloc&) {
      message = "Out of memory";
    } catch (const Exception& e) {
      message = e.Message();  // whole: a quoted field may hold NUL bytes
    } catch (const std::exception& e) {
      message = e.what();
    } catch (...) {
      message = "Unknown error";
    }
    ShowApplicationError(message, parent);
  } catch (...) {
    // The box itself failed (memory ran out while building it); there is
    // no other way left to tell the user, and the event loop goes on.
  }
}

}  // namespace zelvo
