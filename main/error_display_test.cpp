#include "main/error_display.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QMessageBox>
#include <QObject>
#include <functional>
#include <new>
#include <stdexcept>
#include <string_view>

#include "main/window_test_support.h"
#include "storage/decimal.h"
#include "storage/errors.h"

namespace zelvo {
namespace {

using testing::WhenModal;

TEST(Windows1252ToQString, MapsEveryByteRange) {
  struct Case {
    std::string_view bytes;
    const char16_t* text;
  };
  const Case cases[] = {
      {"", u""},
      {"File not found", u"File not found"},
      {std::string_view("a\0b", 3), u"a\u0000b"},
      {"\x7F", u"\u007F"},
      {"\x80\x82\x83\x84\x85\x86\x87", u"€‚ƒ„…†‡"},
      {"\x88\x89\x8A\x8B\x8C\x8E", u"ˆ‰Š‹ŒŽ"},
      {"\x91\x92\x93\x94\x95\x96\x97", u"‘’“”•–—"},
      {"\x98\x99\x9A\x9B\x9C\x9E\x9F", u"˜™š›œžŸ"},
      {"\x81\x8D\x8F\x90\x9D", u"\u0081\u008D\u008F\u0090\u009D"},  // unassigned
      {"\xA0\xA3\xC4\xE9\xFF", u"\u00A0£Äéÿ"},
      {"'\xE9t\xE9' is not", u"'été' is not"},
  };
  for (const Case& c : cases) {
    const QString expected = QString::fromUtf16(c.text, static_cast<qsizetype>(c.bytes.size()));
    EXPECT_EQ(Windows1252ToQString(c.bytes), expected) << expected.toStdString();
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
      RunHandler(nullptr, c.handler);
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
  QObject polls;
  QString text;
  WhenModal<QMessageBox>(&polls, [&](QMessageBox* box) {
    text = box->text();
    box->button(QMessageBox::Ok)->click();
  });
  // A number field whose first byte is NUL: its text is quoted in full.
  RunHandler(nullptr, [] { TextToInteger(std::string("\0" "7x", 3)); });
  QString expected = QStringLiteral("'");
  expected += QChar(0);
  expected += QStringLiteral("7x' is not a valid integer value.");
  EXPECT_EQ(text, expected);
}

}  // namespace
}  // namespace zelvo
