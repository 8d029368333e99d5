#include "main/error_display.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QMessageBox>
#include <QObject>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>

#include "main/window_test_support.h"
#include "storage/decimal.h"
#include "storage/errors.h"

namespace zelvo {
namespace {

using testing::WhenModal;

// The text of the box that an error escaping handler brings up.
QString BoxTextFor(const std::function<void()>& handler) {
  QObject polls;
  QString text;
  WhenModal<QMessageBox>(&polls, [&](QMessageBox* box) {
    text = box->text();
    box->button(QMessageBox::Ok)->click();
  });
  QtErrorDisplay display(nullptr);
  RunHandler(display, handler);
  return text;
}

// Record bytes that a message quotes are decoded from Windows-1252; a
// control byte, which the box would drop or act on (a NUL would end the
// text for the system), is shown as \xHH, as a message line shows it.
TEST(ErrorBox, ShowsEveryByteOfAMessageDecodedOrAsHex) {
  struct Case {
    std::string_view bytes;
    const char* shown;  // UTF-8
  };
  const Case cases[] = {
      {"File not found", "File not found."},
      {"\x80\x82\x83\x84\x85\x86\x87", "€‚ƒ„…†‡."},
      {"\x88\x89\x8A\x8B\x8C\x8E", "ˆ‰Š‹ŒŽ."},
      {"\x91\x92\x93\x94\x95\x96\x97", "‘’“”•–—."},
      {"\x98\x99\x9A\x9B\x9C\x9E\x9F", "˜™š›œžŸ."},
      {"\xA0\xA3\xC4\xE9\xFF", "\u00A0£Äéÿ."},
      {"'\xE9t\xE9' is not", "'été' is not."},
      {std::string_view("a\0b", 3), "a\\x00b."},
      {std::string_view("\0", 1), "\\x00."},
      {"\x7F", "\\x7F."},
      {"\x81\x8D\x8F\x90\x9D", "\\x81\\x8D\\x8F\\x90\\x9D."},  // unassigned
      {"one\r\ntwo\tthree\x1B[2J", "one\\x0D\\x0Atwo\\x09three\\x1B[2J."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    EXPECT_EQ(BoxTextFor([&] { throw Exception(std::string(c.bytes)); }),
              QString::fromUtf8(c.shown));
  }
}

TEST(RunHandler, ShowsWhateverEscapesAHandlerAndReturns) {
  struct Case {
    const char* name;
    std::function<void()> handler;
    const char* shown;  // nullptr: no box
  };
  const Case cases[] = {
      {"returns", [] {}, nullptr},
      {"I/O error", [] { throw EInOutError(2); }, "File not found."},
      {"message ending in a period", [] { throw Exception("Disk full."); }, "Disk full.."},
      {"std::exception", [] { throw std::runtime_error("broken pipe"); }, "broken pipe."},
      {"memory", [] { throw std::bad_alloc(); }, "Out of memory."},
      {"not an exception class", [] { throw 42; }, "Unknown error."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QObject polls;
    QString text, title;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    bool shown = false;
    WhenModal<QMessageBox>(&polls, [&](QMessageBox* box) {
      shown = true;
      text = box->text();
      title = box->windowTitle();
      icon = box->icon();
      buttons = box->standardButtons();
      box->button(QMessageBox::Ok)->click();
    });
    bool returned = false;
    try {
      QtErrorDisplay display(nullptr);
      RunHandler(display, c.handler);
      returned = true;
    } catch (...) {
    }
    EXPECT_TRUE(returned);
    EXPECT_EQ(shown, c.shown != nullptr);
    if (c.shown == nullptr) continue;
    EXPECT_EQ(text, c.shown);
    EXPECT_EQ(title, "Zelvo Convertor");
    EXPECT_EQ(icon, QMessageBox::Critical);
    EXPECT_EQ(buttons, QMessageBox::Ok);
  }
}

TEST(RunHandler, AMessageIsShownWholeNulBytesAndAll) {
  // A number field whose first byte is NUL: its text is quoted in full, the
  // NUL as \x00.  Neither dropped ("'7x'") nor a blank ("' 7x'", which
  // would read as a number with a leading blank) tells what the field holds.
  EXPECT_EQ(BoxTextFor([] {
              TextToInteger(
                  std::string("\0"
                              "7x",
                              3));
            }),
            QStringLiteral("'\\x007x' is not a valid integer value."));
}

}  // namespace
}  // namespace zelvo
