/*
 * Drives a real TForm1 through its own controls and checks its layout, fonts, colours, keys,
 * conversions, error boxes and the way it ends. The converting tests mostly go through Browse,
 * which registers handlers for the modal dialog and the error box before it clicks the button,
 * because the click returns only after both are gone. What the handlers saw comes back in a
 * BrowseOutcome, and the tests compare it with the controls' final state and with the files in
 * temporary folders. The palette tests change the one palette that the whole application shares
 * and set the original again at their end.
 */
#include "main/main.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCursor>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QImage>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "conversion/conversion.h"
#include "main/form_layout.h"
#include "main/window_test_support.h"
#include "testing/collection.h"
#include "testing/window_cases.h"

namespace zelvo {
namespace {

using testing::AnyNewFile;
using testing::ConfigFolder;
using testing::ConvertedSmallCollection;
using testing::InFolder;
using testing::LeftBehindMismatch;
using testing::NewFiles;
using testing::Of;
using testing::ReadNewFiles;
using testing::ReadOldFiles;
using testing::RemoveNewFiles;
using testing::SmallCollection;
using testing::TempFolder;
using testing::WhenModal;
using testing::WindowFailure;
using testing::WindowFailures;

// Decodes the bytes as UTF-8, which is how fromStdString reads them, so paths with other
// characters survive the trip into the name field.
QString Q(const std::string& text) { return QString::fromStdString(text); }

// The error box as the user saw it.
struct SeenBox {
  // Stays false when no box came up; the other fields then hold their defaults and say nothing.
  bool seen = false;
  QString text, title;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  int button_count = 0;
  QMessageBox::StandardButtons buttons;
  Qt::WindowModality modality = Qt::NonModal;
};

// One use of "Browse" through the real dialog.
struct BrowseOutcome {
  bool dialog_seen = false;
  QString field_on_open;     // what the name field showed when the dialog came up
  QString selected_on_open;  // the part of it that was selected
  QString folder_on_open;    // the folder the dialog showed
  SeenBox box;
  // Filled from valueChanged, which Qt emits only when the value differs from the one before, so
  // setting the same percentage twice gives one entry.
  std::vector<std::pair<int, QString>> reports;  // bar value and status text, per change
  // Runs parallel to reports: entry i is the cursor at the moment of report i.
  std::vector<Qt::CursorShape> cursors;          // the application's cursor, per change
  // Also false when no box was seen, so it means something only together with box.seen.
  bool cursor_kept_for_box = false;              // the wait cursor still showed over the box
  bool cursor_kept_after = false;                // or after the handler
};

// Qt keeps a stack of override cursors and returns null when it is empty. The arrow stands for
// that case, so an override that is itself an arrow would look the same.
Qt::CursorShape ApplicationCursor() {
  const QCursor* cursor = QApplication::overrideCursor();
  return cursor != nullptr ? cursor->shape() : Qt::ArrowCursor;
}

enum class Press { kEnter, kEscape };

// Clicks Browse on form.  In the dialog, types name into the name field
// (unless it is empty) and presses Enter or Escape.  An error box that
// follows is recorded and dismissed with OK.
BrowseOutcome Browse(TForm1& form, const QString& name, Press press = Press::kEnter) {
  BrowseOutcome outcome;
  // Declared after outcome and so destroyed before it; the handlers registered with it hold
  // outcome by reference.
  QObject polls;
  WhenModal<QFileDialog>(&polls, [&](QFileDialog* dialog) {
    outcome.dialog_seen = true;
    // This is the object name that Qt's own file dialog gives its name field. A native dialog has
    // no such child widget, so the lookup depends on the DontUseNativeDialog option that the
    // layout test checks.
    auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (field == nullptr) {
      ADD_FAILURE() << "the dialog has no name field";
      // Without the reject the dialog would stay open and the click on Browse would not return.
      dialog->reject();
      return;
    }
    // The state on opening is read before setText, which replaces both the text and its selection.
    outcome.field_on_open = field->text();
    outcome.selected_on_open = field->selectedText();
    outcome.folder_on_open = dialog->directory().absolutePath();
    if (!name.isEmpty()) field->setText(name);
    QTest::keyClick(field, press == Press::kEnter ? Qt::Key_Return : Qt::Key_Escape);
  });
  WhenModal<QMessageBox>(&polls, [&](QMessageBox* box) {
    // Read while the box is still up; after the click on OK it would tell nothing about the time
    // the box was showing.
    outcome.cursor_kept_for_box = QApplication::overrideCursor() != nullptr;
    outcome.box = {true,
                   box->text(),
                   box->windowTitle(),
                   box->icon(),
                   static_cast<int>(box->buttons().size()),
                   box->standardButtons(),
                   box->windowModality()};
    box->button(QMessageBox::Ok)->click();
  });
  // The connection has no receiver object to end it, and the lambda refers to the local outcome
  // while the form lives on after this function. It is therefore cut by hand before the return.
  QMetaObject::Connection watch =
      QObject::connect(Of(form).ProgressBar1, &QProgressBar::valueChanged, [&](int value) {
        // The signal comes from inside setValue, so this reads the status line as it is at that
        // instant. Tests that expect "Converting - 40%" beside the value 40 hold only if the
        // window writes the status text before it moves the bar.
        outcome.reports.emplace_back(value, Of(form).Label4->text());
        outcome.cursors.push_back(ApplicationCursor());
      });
  // Blocks through the dialog, the conversion and an error box if there is one. The handlers above
  // run in the nested event loops meanwhile, so the outcome is complete when this returns.
  Of(form).Button1->click();
  QObject::disconnect(watch);
  outcome.cursor_kept_after = QApplication::overrideCursor() != nullptr;
  return outcome;
}

// ---------------------------------------------------------------------------
// The layout.

QString TextOf(QWidget* widget) {
  // A widget of another kind, such as the progress bar, gives an empty string, which is what the
  // layout table holds for ProgressBar1.
  if (auto* label = qobject_cast<QLabel*>(widget)) return label->text();
  if (auto* edit = qobject_cast<QLineEdit*>(widget)) return edit->text();
  if (auto* button = qobject_cast<QAbstractButton*>(widget)) return button->text();
  return QString();
}

TEST(WindowLayout, EveryControlAsLaidOut) {
  TForm1 form;
  form.show();
  // The window is fitted to its frame once the window system has framed it.
  for (int i = 0; i < 100 && form.frameGeometry() != QRect(-3, 107, 328, 241); ++i) {
    // Waiting runs the event loop, so the window system's framing can arrive. After 100 rounds of
    // 10 ms, about a second, the test goes on anyway and the frame check further down reports the
    // difference.
    QTest::qWait(10);
  }

  struct Control {
    const char* name;
    QWidget* widget;
    QRect geometry;
    QString text;
    // Whether the focus policy includes reaching the control with Tab; the read-only name box
    // counts, so its text can be reached from the keyboard.
    bool tab_stop;
  };
  // The texts are exact to the blanks: Label1 ends in a space, and Edit1 and Label4 start as a
  // single space rather than empty. Other tests use that space to tell that nothing has happened
  // yet.
  const Control controls[] = {
      // Sized to its text: 74 x 13 in "MS Sans Serif", else what the font needs.
      {"Label1", Of(form).Label1,
       form.font().family() == "MS Sans Serif" ? QRect(8, 32, 74, 13)
                                               : QRect({8, 32}, Of(form).Label1->sizeHint()),
       "File to Convert: ", false},
      {"Label2",
       Of(form).Label2,
       {8, 64, 305, 33},
       "This utility will convert the files of Zelvo versions 1.0x and 1.1x to Zelvo version "
       "1.2x.",
       false},
      {"Label3",
       Of(form).Label3,
       {8, 96, 305, 33},
       "Browse for the file you want to convert.  The progress bar will show when the "
       "conversion is ready.",
       false},
      {"Label4", Of(form).Label4, {8, 152, 305, 17}, " ", false},
      {"Button1", Of(form).Button1, {232, 28, 75, 21}, "Browse", true},
      {"Edit1", Of(form).Edit1, {88, 28, 121, 21}, " ", true},
      {"Button2", Of(form).Button2, {232, 184, 75, 25}, "Exit", true},
      {"ProgressBar1", Of(form).ProgressBar1, {8, 128, 305, 17}, "", false},
  };
  for (const Control& c : controls) {
    SCOPED_TRACE(c.name);
    // Ends the test on a null pointer, since the checks below dereference the widget.
    ASSERT_NE(c.widget, nullptr);
    EXPECT_EQ(c.widget->parentWidget(), &form);
    EXPECT_EQ(c.widget->geometry(), c.geometry);
    EXPECT_EQ(TextOf(c.widget), c.text);
    EXPECT_TRUE(QKeySequence::mnemonic(c.text).isEmpty()) << "no accelerator";
    EXPECT_EQ((c.widget->focusPolicy() & Qt::TabFocus) != 0, c.tab_stop);
    EXPECT_TRUE(c.widget->isVisible());
  }

  // Tab goes Browse, the name box, Exit, then the bar (which takes no focus).
  std::vector<QWidget*> chain;
  // The focus chain is a ring that also passes through widgets of no interest here, so the walk
  // starts at Browse, keeps the four controls and stops when it is back. The limit of 10 ends it
  // if the ring keeps meeting the other three without returning to Browse.
  QWidget* w = Of(form).Button1;
  do {
    if (w == Of(form).Button1 || w == Of(form).Edit1 || w == Of(form).Button2 ||
        w == Of(form).ProgressBar1) {
      chain.push_back(w);
    }
    w = w->nextInFocusChain();
  } while (w != Of(form).Button1 && chain.size() < 10);
  EXPECT_EQ(chain, (std::vector<QWidget*>{Of(form).Button1, Of(form).Edit1, Of(form).Button2,
                                          Of(form).ProgressBar1}));

  // Word wrap and placing of the labels' texts.
  for (QLabel* label : {Of(form).Label1, Of(form).Label2, Of(form).Label3, Of(form).Label4}) {
    SCOPED_TRACE(label->text().toStdString());
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_EQ(label->wordWrap(), label == Of(form).Label2 || label == Of(form).Label3);
    EXPECT_EQ(label->alignment(), label == Of(form).Label4 ? (Qt::AlignHCenter | Qt::AlignTop)
                                                           : (Qt::AlignLeft | Qt::AlignTop));
    // Label1 names the box for a screen reader; its plain text makes no
    // keyboard accelerator of that.
    EXPECT_EQ(label->buddy(), label == Of(form).Label1 ? Of(form).Edit1 : nullptr);
  }
  EXPECT_EQ(Of(form).Edit1->accessibleName(), "File to Convert");
  EXPECT_EQ(Of(form).ProgressBar1->accessibleName(), "Conversion progress");
  EXPECT_TRUE(Of(form).Edit1->isReadOnly());
  EXPECT_EQ(Of(form).ProgressBar1->minimum(), 0);
  // With a range of 0 to 100 the bar's value is the percentage itself, which the converting tests
  // rely on when they compare it with the status text.
  EXPECT_EQ(Of(form).ProgressBar1->maximum(), 100);
  EXPECT_EQ(Of(form).ProgressBar1->value(), 0);
  for (QPushButton* button : {Of(form).Button1, Of(form).Button2}) {
    EXPECT_FALSE(button->isDefault());
    EXPECT_FALSE(button->autoDefault());
  }

  // Fonts: the window's "MS Sans Serif" at 11 pixels where there is one
  // (Debian's fonts-wine brings one), the status line's bold at 13 and
  // black on this light window; a stand-in no larger.
  if (QFontDatabase::hasFamily("MS Sans Serif") && qApp->devicePixelRatio() == 1.0) {
    EXPECT_EQ(form.font().family(), "MS Sans Serif");
  }
  EXPECT_LE(form.font().pixelSize(), 11);
  for (QWidget* control :
       {static_cast<QWidget*>(Of(form).Label1), static_cast<QWidget*>(Of(form).Label2),
        static_cast<QWidget*>(Of(form).Edit1), static_cast<QWidget*>(Of(form).Button2)}) {
    EXPECT_EQ(control->font(), form.font());
  }
  EXPECT_FALSE(form.font().bold());
  EXPECT_LE(Of(form).Label4->font().pixelSize(), 13);
  EXPECT_TRUE(Of(form).Label4->font().bold());
  EXPECT_EQ(Of(form).Label4->palette().color(QPalette::WindowText), QColor(Qt::black));

  // The window itself.
  EXPECT_EQ(form.windowTitle(), "Zelvo Convertor");
  EXPECT_EQ(form.frameGeometry(), QRect(-3, 107, 328, 241));
  EXPECT_EQ(form.windowState(), Qt::WindowNoState);
  const Qt::WindowFlags flags = form.windowFlags();
  // The mask separates the window's type from the hint bits that share the same flags value, so
  // the type can be compared for equality.
  EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Window);
  for (Qt::WindowType hint :
       {Qt::WindowTitleHint, Qt::WindowSystemMenuHint, Qt::WindowMinimizeButtonHint,
        Qt::WindowMaximizeButtonHint, Qt::WindowCloseButtonHint}) {
    EXPECT_TRUE(flags.testFlag(hint)) << hint;
  }
  // Equal minimum and maximum sizes would fix the window's size, whatever the frame looks like.
  EXPECT_NE(form.minimumSize(), form.maximumSize()) << "the border is sizeable";

  // The icon: one 32 x 32 image with at most 256 colours, the window's too.
  const QImage icon(":/zelvo_icon.png");
  EXPECT_EQ(icon.size(), QSize(32, 32));
  EXPECT_EQ(icon.format(), QImage::Format_Indexed8);
  EXPECT_LE(icon.colorCount(), 256);
  EXPECT_EQ(form.windowIcon().availableSizes(), QList<QSize>{QSize(32, 32)});
  EXPECT_EQ(QApplication::windowIcon().availableSizes(), QList<QSize>{QSize(32, 32)});

  // The file dialog: Qt's own, for any name, one filter, no window yet.
  QFileDialog* dialog = Of(form).OpenDialog1;
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->parentWidget(), &form);
  EXPECT_FALSE(dialog->isVisible());
  // Browse and the folder test find the name field by its object name, which works only in Qt's
  // own dialog.
  EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
  EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptOpen);
  // AnyFile lets the dialog accept a name that no file has; a mode for existing files would refuse
  // "music.gone", which has to convert by its base name.
  EXPECT_EQ(dialog->fileMode(), QFileDialog::AnyFile);
  EXPECT_EQ(dialog->nameFilters(), QStringList{"Zelvo 1.00 files (*.alb)"});
  EXPECT_EQ(dialog->selectedNameFilter(), "Zelvo 1.00 files (*.alb)");
  // Added by the dialog to a name without an extension: "music" is returned as "music.alb".
  EXPECT_EQ(dialog->defaultSuffix(), "alb");
}

// Where text lands when label lays it out, in the window's coordinates.
QRect TextArea(const QLabel* label, const QString& text) {
  // Built from the label's own alignment and wrapping, so the measurement follows the way the
  // label lays out its text.
  const int flags =
      static_cast<int>(label->alignment()) | (label->wordWrap() ? Qt::TextWordWrap : 0);
  // The rectangle can come out larger than the one passed in when the text does not fit, which is
  // what lets callers detect an overflow. It is measured in the label's coordinates and then
  // moved: for a label at (8, 32), a text that starts at (0, 0) lands at (8, 32).
  return QFontMetrics(label->font())
      .boundingRect(label->contentsRect(), flags, text)
      .translated(label->geometry().topLeft());
}

TEST(WindowFonts, EveryLabelTextFitsItsBoxClearOfTheOtherControls) {
  TForm1 form;
  struct Shown {
    QLabel* label;
    QString text;
  };
  std::vector<Shown> shown = {{Of(form).Label1, Of(form).Label1->text()},
                              {Of(form).Label2, Of(form).Label2->text()},
                              {Of(form).Label3, Of(form).Label3->text()}};
  // The status line changes while the window is up, so its box is checked with the plain text, the
  // widest percentage and the final word.
  for (const char* status : {"Converting", "Converting - 100%", "klaar"}) {
    shown.push_back({Of(form).Label4, status});
  }
  const std::vector<QWidget*> others = {Of(form).Button1, Of(form).Edit1, Of(form).Button2,
                                        Of(form).ProgressBar1};
  for (const Shown& s : shown) {
    SCOPED_TRACE(s.text.toStdString());
    // Clearance is judged by the text and not by the label's box, because the boxes themselves
    // overlap: Label2 starts at 64 and is 33 high, so it ends at row 96, where Label3 begins.
    // Label3 reaches into the bar's first row, 128, in the same way.
    const QRect text = TextArea(s.label, s.text);
    const QRect box = s.label->geometry();
    EXPECT_TRUE(box.contains(text)) << "the text needs " << text.width() << " x " << text.height()
                                    << " in a box of " << box.width() << " x " << box.height();
    for (QWidget* other : others) {
      EXPECT_FALSE(text.intersects(other->geometry())) << other->metaObject()->className();
    }
    for (const Shown& t : shown) {
      // The three status texts share Label4 and never show at the same time, so they may cover one
      // another.
      if (t.label != s.label) {
        EXPECT_FALSE(text.intersects(TextArea(t.label, t.text)));
      }
    }
  }
  // Label1 is sized to its text, so here the box itself must end before Edit1. At 74 pixels wide
  // its last column is 8 + 74 - 1 = 81, and Edit1 starts at 88.
  EXPECT_LT(Of(form).Label1->geometry().right(), Of(form).Edit1->geometry().left());
}

// Whatever family stands in, the texts fit their boxes: at the layout's
// height where they do, smaller where they would not.
TEST(WindowFonts, AStandInFamilyFitsTheTextsOfTheLayout) {
  struct Texts {
    const char* name;
    std::span<const layout::FittedText> texts;
    int pixels;
    bool bold;
  };
  const Texts sets[] = {{"labels", layout::kLabelTexts, 11, false},
                        {"status line", layout::kStatusTexts, 13, true}};
  const QString families[] = {"MS Sans Serif", "DejaVu Sans", "DejaVu Serif", "DejaVu Sans Mono"};
  for (const Texts& set : sets) {
    for (const QString& family : families) {
      // A family that is not installed is passed over, since Qt would put another font in its
      // place and the result would say nothing about the family named.
      if (!QFontDatabase::hasFamily(family)) continue;
      SCOPED_TRACE(std::string(set.name) + " in " + family.toStdString());
      // The list holds one family, so FittingFont cannot move on to another and has to find a
      // smaller height when the texts do not fit.
      const QFont font = FittingFont({family}, set.pixels, set.bold, set.texts);
      EXPECT_EQ(font.bold(), set.bold);
      EXPECT_LE(font.pixelSize(), set.pixels);
      // Stays true only while each text of the set also fits at the layout's full height; one that
      // does not is reason enough to shrink.
      bool fit_at_layout_height = true;
      for (const layout::FittedText& t : set.texts) {
        // Left alignment serves the centred status line as well, because what counts here is the
        // size of the text and not where it sits in the box.
        const int flags = static_cast<int>(Qt::AlignLeft | Qt::AlignTop) |
                          (t.label->word_wrap ? static_cast<int>(Qt::TextWordWrap) : 0);
        const QRect box(0, 0, t.label->width, t.label->height);
        const QString text = QString::fromLatin1(t.text);
        EXPECT_TRUE(box.contains(QFontMetrics(font).boundingRect(box, flags, text)))
            << t.text << " at " << font.pixelSize() << " pixels";
        // A copy of the chosen font that differs in height alone, so the comparison keeps the
        // family and the weight.
        QFont larger = font;
        larger.setPixelSize(set.pixels);
        fit_at_layout_height = fit_at_layout_height &&
                               box.contains(QFontMetrics(larger).boundingRect(box, flags, text));
      }
      // Bitmap families are left out: they draw at their own sizes only, so a smaller height can
      // be right for them even where the texts would fit at the full one.
      if (fit_at_layout_height && QFontDatabase::isSmoothlyScalable(family)) {
        EXPECT_EQ(font.pixelSize(), set.pixels) << "shrunk without need";
      }
    }
  }
  // "MS Sans Serif" has no bold face of its own and gets no synthetic bold:
  // the status line takes the next family.
  const QString fallback = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
  EXPECT_EQ(FittingFont({"MS Sans Serif", fallback}, 13, true, layout::kStatusTexts).family(),
            fallback);
}

// Black on a light window, the palette's own text colour on a dark one,
// also when the palette changes while the window is up.
TEST(WindowStatus, TheStatusLineReadsOnLightAndDarkPalettes) {
  const QPalette original = QApplication::palette();
  struct Case {
    const char* name;
    QColor window, text, status;
  };
  // The second row separates the two rules: its window is light and its text grey, yet black is
  // expected, so keeping the palette's own text colour would fail. The last row shows that a dark
  // window need not be grey.
  const Case cases[] = {
      {"light", QColor(239, 239, 239), QColor(0, 0, 0), QColor(Qt::black)},
      {"light with grey text", QColor(250, 250, 250), QColor(90, 90, 90), QColor(Qt::black)},
      {"dark", QColor(32, 35, 38), QColor(252, 252, 252), QColor(252, 252, 252)},
      {"dark blue", QColor(10, 20, 70), QColor(220, 220, 160), QColor(220, 220, 160)},
  };
  // Starts from the application's current palette and replaces two roles, so the others keep valid
  // colours.
  auto palette_of = [](const Case& c) {
    QPalette palette = QApplication::palette();
    palette.setColor(QPalette::Window, c.window);
    palette.setColor(QPalette::WindowText, c.text);
    return palette;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Set before the window is built, so the first check covers the colour chosen at construction
    // and the later ones the reaction to a change.
    QApplication::setPalette(palette_of(c));
    {
      TForm1 form;
      // The line must stay readable when another window is in front, which is when the inactive
      // group is used.
      for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        EXPECT_EQ(Of(form).Label4->palette().color(group, QPalette::WindowText), c.status);
      }
      // The window built under c goes through the whole table in order, so only the first step
      // starts from c. Among the steps are one from a palette to itself and changes from light to
      // dark and back.
      for (const Case& next : cases) {
        SCOPED_TRACE(std::string("then ") + next.name);
        QApplication::setPalette(palette_of(next));
        // Lets change events that are still queued reach the window before the colour is read.
        QApplication::processEvents();
        EXPECT_EQ(Of(form).Label4->palette().color(QPalette::WindowText), next.status);
      }
    }
    QApplication::setPalette(original);
  }
}

// The bar looks as the style draws a bar of its size, palette and value, at
// every value, on a light and a dark palette: the same pixels, to the
// rounding of the anti-aliased edges.
TEST(WindowProgress, TheBarLooksAsTheStyleDrawsIt) {
  const QPalette original = QApplication::palette();
  QPalette dark = original;
  // Window, Base and Highlight are changed together so that the groove and the filled part both
  // differ from the first pass; a bar with fixed colours would show up.
  dark.setColor(QPalette::Window, QColor(32, 35, 38));
  dark.setColor(QPalette::Base, QColor(20, 20, 20));
  dark.setColor(QPalette::Highlight, QColor(200, 120, 0));
  for (const QPalette& palette : {original, dark}) {
    SCOPED_TRACE(palette.color(QPalette::Window).name().toStdString());
    QApplication::setPalette(palette);
    TForm1 form;
    form.show();
    QProgressBar* bar = Of(form).ProgressBar1;
    // The reference is a plain progress bar with no parent, so size, range, hidden text and
    // palette are copied from the window's bar by hand. A property left out here would appear as a
    // difference in pixels.
    QProgressBar style_drawn;
    style_drawn.resize(bar->size());
    style_drawn.setRange(bar->minimum(), bar->maximum());
    style_drawn.setTextVisible(false);
    style_drawn.setPalette(bar->palette());
    for (int value = bar->minimum(); value <= bar->maximum(); ++value) {
      SCOPED_TRACE("at " + std::to_string(value));
      bar->setValue(value);
      style_drawn.setValue(value);
      // Both pictures are brought to the same 32-bit format, so that the channels compare
      // directly.
      const QImage got = bar->grab().toImage().convertToFormat(QImage::Format_ARGB32);
      const QImage want = style_drawn.grab().toImage().convertToFormat(QImage::Format_ARGB32);
      // Equal sizes also keep the reads from the second picture inside its bounds.
      ASSERT_EQ(got.size(), want.size());
      std::vector<QPoint> differ;
      for (int x = 0; x < got.width(); ++x) {
        for (int y = 0; y < got.height(); ++y) {
          const QRgb a = got.pixel(x, y), b = want.pixel(x, y);
          // A pixel counts as different when its red, green or blue is off by more than 10: 200
          // against 190 passes, 200 against 189 does not. Alpha is not compared.
          if (std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                        std::abs(qBlue(a) - qBlue(b))}) > 10) {
            differ.emplace_back(x, y);
          }
        }
      }
      ASSERT_TRUE(differ.empty()) << differ.size() << " pixels differ, the first at "
                                  << differ.front().x() << "," << differ.front().y();
    }
  }
  QApplication::setPalette(original);
}

// Return and Enter on a focused button click it; neither button is the
// window's default, so elsewhere they click nothing.
TEST(WindowKeys, EnterOnAFocusedButtonClicksIt) {
  struct Case {
    const char* name;
    // A function rather than a widget, because each case builds a new window and the control
    // exists only after that.
    QWidget* (*target)(TForm1&);
    Qt::Key key;
    // Qt marks the keypad's Enter with KeypadModifier, so code that accepts a key only without
    // modifiers would miss it. The Ctrl row shows that other modifiers must not click.
    Qt::KeyboardModifiers modifiers;
    bool opens_dialog, closes;
  };
  const Case cases[] = {
      {"Return on Browse", [](TForm1& f) -> QWidget* { return Of(f).Button1; }, Qt::Key_Return,
       Qt::NoModifier, true, false},
      {"Enter on Browse", [](TForm1& f) -> QWidget* { return Of(f).Button1; }, Qt::Key_Enter,
       Qt::KeypadModifier, true, false},
      {"Return on Exit", [](TForm1& f) -> QWidget* { return Of(f).Button2; }, Qt::Key_Return,
       Qt::NoModifier, false, true},
      {"Enter on Exit", [](TForm1& f) -> QWidget* { return Of(f).Button2; }, Qt::Key_Enter,
       Qt::KeypadModifier, false, true},
      {"Ctrl+Return on Exit", [](TForm1& f) -> QWidget* { return Of(f).Button2; }, Qt::Key_Return,
       Qt::ControlModifier, false, false},
      {"Return on the name box", [](TForm1& f) -> QWidget* { return Of(f).Edit1; }, Qt::Key_Return,
       Qt::NoModifier, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TForm1 form;
    form.show();
    QWidget* target = c.target(form);
    target->setFocus();
    QObject polls;
    bool dialog_seen = false;
    // Registered only where the dialog is expected. It is cancelled at once, so no case converts
    // anything and the status line must keep its initial space.
    if (c.opens_dialog) {
      WhenModal<QFileDialog>(&polls, [&](QFileDialog* dialog) {
        dialog_seen = true;
        dialog->reject();
      });
    }
    QTest::keyClick(target, c.key, c.modifiers);
    EXPECT_EQ(dialog_seen, c.opens_dialog);
    EXPECT_EQ(form.isVisible(), !c.closes);
    EXPECT_EQ(Of(form).Label4->text(), " ");
  }
}

// ---------------------------------------------------------------------------
// Converting through the dialog.

TEST(WindowBrowse, ConvertsTheCollectionOfTheTypedName) {
  const NewFiles expected = ConvertedSmallCollection();
  struct Case {
    const char* typed;  // in the collection's folder
    const char* shown;  // in Edit1
  };
  const Case cases[] = {
      {"music.alb", "music.alb"},
      {"music.ndx", "music.ndx"},    // another file of the collection
      {"music.gone", "music.gone"},  // no such file, but the collection's base name
      {"music", "music.alb"},        // a name without extension gets ".alb"
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    // The collection and the current folder are kept apart, so new files written to the current
    // folder instead of beside the collection are noticed.
    TempFolder collection, elsewhere;
    SmallCollection().Write(collection.path());
    // Taken before the conversion, to show afterwards that it left the original files as they
    // were.
    const auto old_files = ReadOldFiles(collection.path());
    InFolder in(elsewhere.path());
    TForm1 form;
    form.show();

    const BrowseOutcome outcome = Browse(form, Q(collection.File(c.typed)));

    ASSERT_TRUE(outcome.dialog_seen);
    EXPECT_EQ(outcome.field_on_open, "") << "the name field is empty the first time";
    EXPECT_FALSE(outcome.box.seen) << outcome.box.text.toStdString();
    EXPECT_EQ(Of(form).Edit1->text(), c.shown);
    EXPECT_EQ(Of(form).Label4->text(), "klaar");
    EXPECT_EQ(Of(form).ProgressBar1->value(), 100);
    ASSERT_FALSE(outcome.reports.empty());
    // The bar starts at 0 and an unchanged value is not reported, so the first report is above 0
    // already. The strict comparison below then means that the bar never moves back.
    int last = 0;
    for (const auto& [value, status] : outcome.reports) {
      EXPECT_GT(value, last);
      EXPECT_EQ(status, QString("Converting - %1%").arg(value));
      last = value;
    }
    EXPECT_EQ(last, 100);
    // The wait cursor shows while it converts, and goes with the end.
    EXPECT_EQ(outcome.cursors,
              std::vector<Qt::CursorShape>(outcome.reports.size(), Qt::WaitCursor));
    EXPECT_FALSE(outcome.cursor_kept_after);
    EXPECT_TRUE(ReadNewFiles(collection.path()) == expected);
    EXPECT_TRUE(ReadOldFiles(collection.path()) == old_files);
    EXPECT_FALSE(AnyNewFile(elsewhere.path()));
    EXPECT_EQ(std::filesystem::current_path(), elsewhere.path()) << "the folder stays";
  }
}

TEST(WindowBrowse, CancelChangesNothingAndTheDialogKeepsTheChosenName) {
  TempFolder collection;
  SmallCollection().Write(collection.path());
  const QString chosen = Q(collection.File("music.alb"));
  {
    // The inner block destroys the window and its dialog before the configuration folder is
    // examined, so settings written during destruction would be found there too.
    TForm1 form;
    form.show();

    BrowseOutcome first = Browse(form, "music.ndx", Press::kEscape);
    ASSERT_TRUE(first.dialog_seen);
    EXPECT_EQ(first.field_on_open, "");
    EXPECT_EQ(Of(form).Edit1->text(), " ");
    EXPECT_EQ(Of(form).Label4->text(), " ");
    EXPECT_EQ(Of(form).ProgressBar1->value(), 0);
    EXPECT_FALSE(AnyNewFile(collection.path()));

    // Typed without extension, the name gets one: the choice differs from
    // what was typed.
    Browse(form, Q(collection.File("music")));
    ASSERT_EQ(Of(form).Label4->text(), "klaar");
    ASSERT_EQ(Of(form).Edit1->text(), "music.alb");
    // Clears the result of the conversion, so that a new file found after a cancel can only come
    // from that cancel.
    RemoveNewFiles(collection.path());

    // Opened again, the dialog shows the full name; cancelled, it keeps it,
    // whatever was typed before the cancel.
    for (int opening = 2; opening <= 3; ++opening) {
      SCOPED_TRACE(opening);
      // Two rounds with the same typed name: the second would show "other.alb" if the first cancel
      // had been remembered as a choice.
      BrowseOutcome again = Browse(form, "other.alb", Press::kEscape);
      ASSERT_TRUE(again.dialog_seen);
      EXPECT_EQ(again.field_on_open, chosen);
      EXPECT_EQ(again.selected_on_open, chosen) << "typing replaces the last name";
      EXPECT_EQ(again.folder_on_open, Q(collection.path())) << "the dialog shows its folder";
      EXPECT_FALSE(again.box.seen);
      // Name, status and bar still show the last conversion; a cancel does not set them back to
      // their initial state.
      EXPECT_EQ(Of(form).Edit1->text(), "music.alb");
      EXPECT_EQ(Of(form).Label4->text(), "klaar");
      EXPECT_EQ(Of(form).ProgressBar1->value(), 100);
      EXPECT_FALSE(AnyNewFile(collection.path()));
    }
  }
  // Nothing of the dialog's is kept for the next run.
  EXPECT_TRUE(std::filesystem::is_empty(ConfigFolder()));
}

// A folder's name and Return open that folder, its name gone from the
// field; the file named next is taken there.
TEST(WindowBrowse, ATypedFolderAndReturnOpenThatFolder) {
  const NewFiles expected = ConvertedSmallCollection();
  TempFolder start;
  std::filesystem::create_directories(start.File("sub"));
  SmallCollection().Write(start.File("sub"));
  // The new window's dialog has no earlier choice to open at, so the relative name "sub" is
  // resolved from the current folder set here. The second pass gives the same folder by its full
  // path.
  InFolder in(start.path());
  for (const QString& folder : {QString("sub"), Q(start.File("sub"))}) {
    SCOPED_TRACE(folder.toStdString());
    // Removes what the previous pass wrote, so the final comparison cannot succeed on old files.
    RemoveNewFiles(start.File("sub"));
    TForm1 form;
    form.show();
    bool stayed_open = false;
    QString shown_folder, field_after;
    QObject polls;
    // Browse presses one key per opening, while this test needs two Returns in the same dialog, so
    // it registers its own handlers.
    WhenModal<QFileDialog>(&polls, [&](QFileDialog* dialog) {
      auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      ASSERT_NE(field, nullptr);
      field->setText(folder);
      QTest::keyClick(field, Qt::Key_Return);
      // Read straight after the first Return: had the folder been taken as the choice, the dialog
      // would be hidden by now.
      stayed_open = dialog->isVisible();
      shown_folder = dialog->directory().absolutePath();
      field_after = field->text();
      // A bare name, so it is found only if the dialog has really moved into the folder.
      field->setText(QStringLiteral("music.alb"));
      QTest::keyClick(field, Qt::Key_Return);
    });
    WhenModal<QMessageBox>(&polls, [&](QMessageBox* box) {
      ADD_FAILURE() << box->text().toStdString();
      // An unexpected box is recorded as a failure and still dismissed, because the click on
      // Browse would otherwise wait for it.
      box->button(QMessageBox::Ok)->click();
    });
    Of(form).Button1->click();
    EXPECT_TRUE(stayed_open);
    EXPECT_EQ(shown_folder, Q(start.File("sub")));
    EXPECT_EQ(field_after, "");
    EXPECT_EQ(Of(form).Label4->text(), "klaar");
    EXPECT_TRUE(ReadNewFiles(start.File("sub")) == expected);
  }
}

// ---------------------------------------------------------------------------
// Failures.

TEST(WindowBrowse, AFailureIsShownAndTheWindowStaysUsable) {
  const NewFiles expected = ConvertedSmallCollection();
  for (const WindowFailure& c : WindowFailures()) {
    SCOPED_TRACE(c.name);
    TempFolder good, bad;
    SmallCollection().Write(good.path());
    SmallCollection().Write(bad.path());
    c.spoil(bad);
    TForm1 form;
    form.show();
    // A good conversion comes first, so the failing one starts with the bar at 100 and "klaar" in
    // the status line, and leftovers from it can be told from the failure's own values.
    Browse(form, Q(good.File("music.alb")));
    ASSERT_EQ(Of(form).ProgressBar1->value(), 100);

    const QString chosen = Q(bad.File("music.alb"));
    const BrowseOutcome failed = Browse(form, chosen);

    ASSERT_TRUE(failed.box.seen);
    // The expected text is decoded from UTF-8, so characters outside ASCII compare correctly.
    EXPECT_EQ(failed.box.text, QString::fromUtf8(c.text));
    EXPECT_EQ(failed.box.title, "Zelvo Convertor");
    EXPECT_EQ(failed.box.icon, QMessageBox::Critical);
    EXPECT_EQ(failed.box.button_count, 1);
    EXPECT_EQ(failed.box.buttons, QMessageBox::Ok);
    EXPECT_EQ(failed.box.modality, Qt::ApplicationModal);
    EXPECT_FALSE(failed.cursor_kept_for_box) << "the wait cursor goes before the box shows";
    EXPECT_FALSE(failed.cursor_kept_after);
    EXPECT_EQ(Of(form).Edit1->text(), "music.alb");
    EXPECT_EQ(Of(form).Label4->text(), c.status);
    EXPECT_EQ(Of(form).ProgressBar1->value(), c.bar);
    // A report comes with every change of the bar, even a reset. With no index records there must
    // be none, so the bar still stands at 100 from the good run; with at least one record it has
    // to move.
    EXPECT_EQ(failed.reports.empty(), c.index_records == 0);
    EXPECT_EQ(LeftBehindMismatch(c, bad.path()), "");

    // Mended, the same collection converts at once.
    SmallCollection().Write(bad.path());
    const BrowseOutcome mended = Browse(form, chosen);
    // A choice whose conversion failed is remembered like any other, so the user can repeat it by
    // pressing Enter.
    EXPECT_EQ(mended.field_on_open, chosen);
    EXPECT_FALSE(mended.box.seen) << mended.box.text.toStdString();
    EXPECT_EQ(Of(form).Label4->text(), "klaar");
    EXPECT_TRUE(ReadNewFiles(bad.path()) == expected);
  }
}

// ---------------------------------------------------------------------------
// Ending.

TEST(WindowEnd, ExitAndTheCloseBoxEndTheEventLoopWithZero) {
  struct Case {
    const char* name;
    std::function<void(TForm1&)> close;
  };
  const Case cases[] = {
      {"Exit", [](TForm1& form) { Of(form).Button2->click(); }},
      {"close box", [](TForm1& form) { form.windowHandle()->close(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TForm1 form;
    form.show();
    // The timer fires once exec is running. A close made before exec would leave no running loop
    // to end.
    QTimer::singleShot(0, &form, [&] { c.close(form); });
    QTimer guard;
    guard.setSingleShot(true);
    // If closing does not end the loop, this does so after ten seconds with 99, so the test fails
    // on the exit code instead of hanging.
    QObject::connect(&guard, &QTimer::timeout, [] { QApplication::exit(99); });
    guard.start(10000);
    // Qt ends the loop with 0 when the last visible window closes, so another window left open
    // would bring the guard's 99.
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_FALSE(form.isVisible());
  }
}

}  // namespace
}  // namespace zelvo
