#include "main/main.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QIcon>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QProgressBar>
#include <QProxyStyle>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QStyleOptionProgressBar>
#include <QTimer>
#include <QUrl>
#include <QWindow>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "main/error_display.h"
#include "main/form_layout.h"

namespace zelvo {
namespace {

constexpr QPoint kWindowPosition{layout::kWindowLeft, layout::kWindowTop};
constexpr QSize kWindowOuterSize{layout::kWindowWidth, layout::kWindowHeight};

QString MsSansSerif() { return QString::fromLatin1(layout::kFontFamily); }

QRect Box(const layout::Control& control) {
  return {control.left, control.top, control.width, control.height};
}

QString TextOf(const layout::Control& control) { return QString::fromLatin1(control.text); }

// Whether the texts, laid out as the window's labels lay them out, each fit
// their box in font.
bool TextsFit(const QFont& font, std::span<const layout::FittedText> texts) {
  const QFontMetrics metrics(font);
  for (const layout::FittedText& t : texts) {
    const QRect box(0, 0, t.label->width, t.label->height);
    const int flags = static_cast<int>(Qt::AlignLeft | Qt::AlignTop) |
                      (t.label->word_wrap ? static_cast<int>(Qt::TextWordWrap) : 0);
    const QRect needed = metrics.boundingRect(box, flags, QString::fromLatin1(t.text));
    if (needed.width() > box.width() || needed.height() > box.height()) return false;
  }
  return true;
}

// Whether family draws at the asked weight as it is.  A bitmap face drawn
// on a screen that scales comes out at its own pixel size, a fraction of
// the layout's, and it gets no synthetic bold.
bool DrawsAsItIs(const QString& family, bool bold) {
  if (!QFontDatabase::hasFamily(family)) return false;
  if (QFontDatabase::isSmoothlyScalable(family)) return true;
  if (qApp->devicePixelRatio() != 1.0) return false;
  if (!bold) return true;
  for (const QString& style : QFontDatabase::styles(family)) {
    if (QFontDatabase::bold(family, style)) return true;
  }
  return false;
}

QFont MakeFont(const QString& family, int pixels, bool bold) {
  QFont font(family);
  font.setPixelSize(pixels);
  font.setBold(bold);
  return font;
}

QLabel* MakeLabel(QWidget* window, const layout::Control& control) {
  auto* label = new QLabel(window);
  label->setGeometry(Box(control));
  label->setTextFormat(Qt::PlainText);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label->setWordWrap(control.word_wrap);
  label->setText(TextOf(control));
  return label;
}

// Return and Enter on a focused push button click it, as Space does and as
// buttons do on the system the program comes from; the button does not
// become the window's default for that.
class EnterClicksButton : public QObject {
 public:
  explicit EnterClicksButton(QPushButton* button) : QObject(button), button_(button) {
    button_->installEventFilter(this);
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != button_ || event->type() != QEvent::KeyPress) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) ||
        (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
      return false;
    }
    // A held key clicks once.
    if (!key->isAutoRepeat()) button_->click();
    return true;
  }

 private:
  QPushButton* button_;
};

QPushButton* MakeButton(QWidget* window, const QRect& geometry, const QString& text) {
  auto* button = new QPushButton(text, window);
  button->setGeometry(geometry);
  button->setAutoDefault(false);  // no button of this window is its default
  button->setDefault(false);
  new EnterClicksButton(button);
  return button;
}

// The name field of Qt's own file dialog, if it has one.
QLineEdit* NameField(const QFileDialog* dialog) {
  return dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
}

// The file dialog.  A typed folder name confirmed with Return (or Open)
// opens that folder and empties the name field, as the system's own dialog
// does, instead of leaving the folder's name to be taken for a file name.
class OpenDialog : public QFileDialog {
 public:
  explicit OpenDialog(QWidget* parent) : QFileDialog(parent) {}

  void accept() override {
    QLineEdit* name_field = NameField(this);
    if (name_field != nullptr && !name_field->text().isEmpty()) {
      const QFileInfo typed(directory().absoluteFilePath(name_field->text()));
      if (typed.isDir()) {
        setDirectory(typed.absoluteFilePath());
        name_field->clear();
        ClosePopups();
        return;
      }
    }
    QFileDialog::accept();
  }

  // The name field's completion list is a window of its own that holds the
  // pointer and the keyboard; it goes with the dialog.
  static void ClosePopups() {
    for (int i = 0; i < 10 && QApplication::activePopupWidget() != nullptr; ++i) {
      QApplication::activePopupWidget()->close();
    }
  }
};

// Keeps the window's outer size, frame included, at the layout's size: the
// window system frames the window only after it is shown, so once the frame
// is known (and whenever its margins change) the client area gives up what
// the frame takes, and the frame stays where it is.  Sizes the user drags to
// are left alone.
class OuterSizeKeeper : public QObject {
 public:
  OuterSizeKeeper(QWidget* window, QSize outer) : QObject(window), window_(window), outer_(outer) {
    window_->installEventFilter(this);
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == window_ && (event->type() == QEvent::Show || event->type() == QEvent::Move ||
                               event->type() == QEvent::Resize)) {
      // Once the window system's own geometry reports have arrived.
      QTimer::singleShot(0, this, [this] { Fit(); });
    }
    return false;
  }

 private:
  void Fit() {
    if (!window_->isVisible() || window_->windowState() != Qt::WindowNoState) return;
    const QSize margins = window_->frameGeometry().size() - window_->size();
    if (margins == margins_) return;
    margins_ = margins;
    const QPoint frame_position = window_->frameGeometry().topLeft();
    window_->resize(outer_ - margins);
    // Resizing alone lets some window systems push a window that starts
    // partly off-screen back onto it.
    if (QWindow* handle = window_->windowHandle()) handle->setFramePosition(frame_position);
  }

  QWidget* window_;
  QSize outer_;
  QSize margins_{0, 0};
};

}  // namespace

QFont FittingFont(const QStringList& families, int pixels, bool bold,
                  std::span<const layout::FittedText> texts) {
  const QStringList tried = families.isEmpty() ? QStringList{QFont().family()} : families;
  const FontFit fit = FitFont(
      static_cast<std::size_t>(tried.size()), pixels,
      [&](std::size_t family) {
        return !families.isEmpty() && DrawsAsItIs(tried[static_cast<qsizetype>(family)], bold);
      },
      [&](std::size_t family, int height) {
        return TextsFit(MakeFont(tried[static_cast<qsizetype>(family)], height, bold), texts);
      });
  return MakeFont(tried[static_cast<qsizetype>(fit.family)], fit.pixels, bold);
}

QStringList WindowFamilies() {
  static const QStringList families = [] {
    QStringList list;
    if (!QFontDatabase::hasFamily(MsSansSerif())) {
      // Debian's fonts-wine: Wine's "MS Sans Serif", drawn to the metrics of
      // Windows' own, outside the fonts the system lists.
      const QString file = QStandardPaths::locate(QStandardPaths::GenericDataLocation,
                                                  QStringLiteral("wine/fonts/ms_sans_serif.ttf"));
      if (!file.isEmpty()) QFontDatabase::addApplicationFont(file);
    }
    if (QFontDatabase::hasFamily(MsSansSerif())) list << MsSansSerif();
    list << QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    return list;
  }();
  return families;
}

QIcon ApplicationIcon() { return QIcon(QStringLiteral(":/zelvo_icon.png")); }

void SetUpApplication() {
  QApplication::setApplicationName(QString::fromLatin1(layout::kTitle));
  QApplication::setApplicationDisplayName(QString::fromLatin1(layout::kTitle));
  QApplication::setWindowIcon(ApplicationIcon());
}

namespace {

// The status line's notice to a screen reader.  A screen reader speaks a
// label's new name only when the label has the focus, which the status line
// never takes; it speaks a notification as it comes into view.  So each new
// status also shows, named by it, an object of that role, of one pixel
// under the status line, that a person never sees.
constexpr char kStatusNotice[] = "StatusNotice";

QAccessibleInterface* StatusNoticeFactory(const QString&, QObject* object) {
  if (object != nullptr && object->isWidgetType() &&
      object->objectName() == QLatin1String(kStatusNotice)) {
    return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Notification);
  }
  return nullptr;
}

// The progress bar's look, put together from pictures that the style draws
// once for each size, scale, palette and state: the bar empty, full, and
// one step short of full (a fill that is not complete has edges of its
// own).  While a conversion holds the event loop the bar is painted at
// every percent, and the style's drawing of the whole bar (gradients,
// anti-aliased rounded corners) takes longer than the conversion's work
// between two percents does on a small disk.  Below the end, the bar one
// step short of full shows up to where the style's fill ends and the empty
// bar after it; the few pixels around the end the style draws itself, into
// a picture of their own.
class PicturedProgressBarStyle : public QProxyStyle {
 public:
  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget) const override {
    const auto* bar = qstyleoption_cast<const QStyleOptionProgressBar*>(option);
    if (element != CE_ProgressBar || bar == nullptr || bar->minimum >= bar->maximum - 1 ||
        bar->direction != Qt::LeftToRight || !(bar->state & State_Horizontal)) {
      QProxyStyle::drawControl(element, option, painter, widget);
      return;
    }
    const qreal ratio = painter->device()->devicePixelRatioF();
    const Look look{bar->rect.size(),        ratio,        bar->state,
                    bar->palette.cacheKey(), bar->minimum, bar->maximum};
    const QRect whole(QPoint(0, 0), bar->rect.size());
    if (!(look == look_)) {
      empty_ = Picture(*bar, bar->minimum, whole, ratio, widget);
      full_ = Picture(*bar, bar->maximum, whole, ratio, widget);
      filled_ = Picture(*bar, bar->maximum - 1, whole, ratio, widget);
      look_ = look;
    }
    const QPoint at = bar->rect.topLeft();
    if (bar->progress <= bar->minimum || bar->progress >= bar->maximum) {
      painter->drawPixmap(at, bar->progress <= bar->minimum ? empty_ : full_);
      return;
    }
    QStyleOptionProgressBar moved = *bar;
    moved.rect = whole;
    const QRect contents = subElementRect(SE_ProgressBarContents, &moved, widget);
    const int end = contents.left() +
                    static_cast<int>((qint64{bar->progress} - bar->minimum) * contents.width() /
                                     (qint64{bar->maximum} - bar->minimum));
    const QRect cap = QRect(end - kCap, 0, 2 * kCap, whole.height()) & whole;
    const int height = whole.height();
    painter->drawPixmap(QRectF(at.x(), at.y(), cap.left(), height), filled_,
                        QRectF(0, 0, cap.left() * ratio, height * ratio));
    const int after = cap.right() + 1;
    painter->drawPixmap(QRectF(at.x() + after, at.y(), whole.width() - after, height), empty_,
                        QRectF(after * ratio, 0, (whole.width() - after) * ratio, height * ratio));
    painter->drawPixmap(at + cap.topLeft(), Picture(*bar, bar->progress, cap, ratio, widget));
  }

 private:
  struct Look {
    QSize size;
    qreal ratio = 0;
    State state;
    qint64 palette = 0;
    int minimum = 0;
    int maximum = 0;
    bool operator==(const Look&) const = default;
  };

  static constexpr int kCap = 4;

  // The part of the bar at the value, as the style draws it.
  QPixmap Picture(QStyleOptionProgressBar option, int value, const QRect& part, qreal ratio,
                  const QWidget* widget) const {
    option.progress = value;
    option.rect.moveTopLeft(QPoint(0, 0));
    QPixmap picture(part.size() * ratio);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.translate(-part.topLeft());
    QProxyStyle::drawControl(CE_ProgressBar, &option, &painter, widget);
    return picture;
  }

  mutable Look look_;
  mutable QPixmap empty_, full_, filled_;
};

}  // namespace

TForm1::TForm1(QWidget* parent) : QWidget(parent, Qt::Window) {
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
  setWindowTitle(QString::fromLatin1(layout::kTitle));
  setWindowIcon(ApplicationIcon());
  setAcceptDrops(true);
  [[maybe_unused]] static const bool notices = [] {
    QAccessible::installFactory(StatusNoticeFactory);
    return true;
  }();
  setFont(FittingFont(WindowFamilies(), layout::kFontPixels, false, layout::kLabelTexts));
  // Without a frame (yet) the outer size is the client size.
  move(kWindowPosition);
  resize(kWindowOuterSize);
  new OuterSizeKeeper(this, kWindowOuterSize);

  // Qt's own file dialog stores its history and last folder in the user's
  // Qt settings; this utility remembers nothing between runs, so those
  // settings are pointed where nothing can be read or written.
  for (QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat}) {
    for (QSettings::Scope scope : {QSettings::UserScope, QSettings::SystemScope}) {
      QSettings::setPath(format, scope, QStringLiteral("/dev/null"));
    }
  }
  OpenDialog1 = new OpenDialog(this);
  OpenDialog1->setOption(QFileDialog::DontUseNativeDialog, true);
  OpenDialog1->setAcceptMode(QFileDialog::AcceptOpen);
  OpenDialog1->setFileMode(QFileDialog::AnyFile);  // the name need not exist
  OpenDialog1->setNameFilters({QStringLiteral("Zelvo 1.00 files (*.alb)")});
  OpenDialog1->setDefaultSuffix(QStringLiteral("alb"));  // a typed "music" means "music.alb"
  // The first opening shows the folder the program started in, whatever
  // folder an earlier dialog of the process showed.
  OpenDialog1->setDirectory(QDir::currentPath());
  connect(OpenDialog1, &QDialog::finished, this, [] { OpenDialog::ClosePopups(); });

  // The layout creates the controls in this order.
  Label1 = MakeLabel(this, layout::kLabel1);
  // Sized to its text: 74 x 13 in "MS Sans Serif", and no wider in the font
  // that stands in for it.
  Label1->adjustSize();
  Label2 = MakeLabel(this, layout::kLabel2);
  Label3 = MakeLabel(this, layout::kLabel3);
  Label4 = MakeLabel(this, layout::kLabel4);
  Label4->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  // A screen reader hears the statuses that TellStatus tells: the line's
  // accessible name is the status last told, so that its text can change
  // at every percentage without a word to assistive technology.
  Label4->setAccessibleName(Label4->text());
  Label4->setFont(
      FittingFont(WindowFamilies(), layout::kStatusFontPixels, true, layout::kStatusTexts));
  ColourStatusLine();
  StatusNotice = new QWidget(this);
  StatusNotice->setObjectName(QLatin1String(kStatusNotice));
  StatusNotice->setGeometry(Box(layout::kLabel4).left(), Box(layout::kLabel4).top(), 1, 1);
  StatusNotice->lower();
  StatusNotice->hide();

  Button1 = MakeButton(this, Box(layout::kButton1), TextOf(layout::kButton1));
  Edit1 = new QLineEdit(TextOf(layout::kEdit1), this);
  Edit1->setGeometry(Box(layout::kEdit1));
  Edit1->setReadOnly(true);
  // A screen reader names the box by the label in front of it.
  Label1->setBuddy(Edit1);
  Edit1->setAccessibleName(QString::fromLatin1(layout::kEdit1AccessibleName));
  Button2 = MakeButton(this, Box(layout::kButton2), TextOf(layout::kButton2));
  ProgressBar1 = new QProgressBar(this);
  // Drawn from pictures (PicturedProgressBarStyle), owned by the bar.
  auto* bar_style = new PicturedProgressBarStyle;
  bar_style->setParent(ProgressBar1);
  ProgressBar1->setStyle(bar_style);
  ProgressBar1->setGeometry(Box(layout::kProgressBar1));
  ProgressBar1->setRange(layout::kProgressMin, layout::kProgressMax);
  ProgressBar1->setValue(layout::kProgressMin);
  ProgressBar1->setTextVisible(false);  // the status line shows the number
  ProgressBar1->setAccessibleName(QString::fromLatin1(layout::kProgressBar1AccessibleName));

  setTabOrder(Button1, Edit1);
  setTabOrder(Edit1, Button2);
  setTabOrder(Button2, ProgressBar1);

  connect(Button1, &QPushButton::clicked, this,
          [this] { RunHandler(*this, [this] { Button1Click(); }); });
  connect(Button2, &QPushButton::clicked, this,
          [this] { RunHandler(*this, [this] { Button2Click(); }); });
}

void TForm1::changeEvent(QEvent* event) {
  if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange) {
    ColourStatusLine();
  }
  QWidget::changeEvent(event);
}

void TForm1::ColourStatusLine() {
  if (Label4 == nullptr) return;  // not built yet
  const QPalette& window = palette();
  QPalette status = Label4->palette();
  auto rgb = [](const QColor& colour) { return Rgb{colour.red(), colour.green(), colour.blue()}; };
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    const Rgb colour = StatusColour(rgb(window.color(group, QPalette::Window)),
                                    rgb(window.color(group, QPalette::WindowText)));
    status.setColor(group, QPalette::WindowText, QColor(colour.red, colour.green, colour.blue));
  }
  Label4->setPalette(status);
}

void TForm1::Button2Click() { close(); }

void TForm1::PrepareDialog() {
  if (chosen_name_.isEmpty()) return;
  OpenDialog1->setDirectory(QFileInfo(chosen_name_).absolutePath());
  // The name field shows the last choice's full name, selected, so that
  // typing replaces it.  Not by selectFile: that selection completes only
  // once the dialog has read the folder in the background, and then puts
  // the bare name over whatever the user has typed by then.  The name typed
  // into the field selects its file in the list in the same way, so that
  // selection goes too.
  if (QLineEdit* name_field = NameField(OpenDialog1)) {
    name_field->setText(chosen_name_);
    name_field->selectAll();
    for (const char* name : {"listView", "treeView"}) {
      auto* view = OpenDialog1->findChild<QAbstractItemView*>(QString::fromLatin1(name));
      if (view != nullptr && view->selectionModel() != nullptr) view->selectionModel()->clear();
    }
  } else {
    OpenDialog1->selectFile(chosen_name_);
  }
}

// Paints the whole window, with nothing to wait for: what the closed
// dialog uncovers comes as the window system exposes it, and KeepAlive
// draws it.
void TForm1::PaintNow() {
  repaint();
  KeepAlive();
}

// The window system's events but the user's input (mouse, keys, the close
// box, which wait for the event loop after the conversion): exposes are
// painted, the window manager's ping and the accessibility bus answered.
void TForm1::KeepAlive() {
  if (alive_.isValid() && alive_.elapsed() < kKeepAliveEveryMs) return;
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  alive_.start();
}

void TForm1::FitDialogToScreen() {
  const QScreen* screen = this->screen();
  if (screen == nullptr) return;
  // The dialog's frame is known only once it shows; the window's own frame
  // stands in for it, as it does where Qt places the dialog over the window.
  const QSize frame = frameGeometry().size() - size();
  const QSize room = (screen->availableGeometry().size() - frame).expandedTo(QSize(1, 1));
  // Its size from before, or at the first opening the size it asks for.
  const QSize wanted =
      OpenDialog1->testAttribute(Qt::WA_Resized) ? OpenDialog1->size() : OpenDialog1->sizeHint();
  // Its layout keeps it no smaller than its controls need.  Qt centres it
  // over the window when it shows, inside the screen's available area.
  OpenDialog1->resize(wanted.boundedTo(room));
}

namespace {

// The file that a drag offers, if it is one that the window takes.
std::optional<std::string> OfferedFile(const QMimeData* data) {
  if (data == nullptr || !data->hasUrls()) return std::nullopt;
  std::vector<std::string> paths;
  for (const QUrl& url : data->urls()) {
    paths.push_back(url.isLocalFile() ? QFile::encodeName(url.toLocalFile()).toStdString() : "");
  }
  return DroppedChoice(paths);
}

}  // namespace

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
  if (!busy_ && OfferedFile(event->mimeData())) event->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent* event) {
  const std::optional<std::string> file = busy_ ? std::nullopt : OfferedFile(event->mimeData());
  if (!file) return event->ignore();
  event->acceptProposedAction();
  // Once the drop has ended: the file manager waits for its answer.
  QTimer::singleShot(0, this, [this, name = *file] {
    if (!busy_) ConvertFile(name);
  });
}

void TForm1::ConvertFile(const std::string& full_name) {
  std::string name = full_name;
  while (name.size() > 2 && name.compare(0, 2, "./") == 0) name.erase(0, 2);
  if (!name.empty() && name.front() != '/') {
    name = QFile::encodeName(QDir::currentPath()).toStdString() + "/" + name;
  }
  given_name_ = name;
  RunHandler(static_cast<ErrorDisplay&>(*this), [this] { Button1Click(); });
  given_name_.reset();
}

std::optional<std::string> TForm1::ChooseFile() {
  if (given_name_) {
    // A name given to the program takes the dialog's place, once; its bytes
    // go to the conversion as they are.
    std::string name = std::move(*given_name_);
    given_name_.reset();
    chosen_name_ = QFile::decodeName(QByteArray::fromStdString(name));
    return name;
  }
  PrepareDialog();
  WatchDialogFolder(true);
  FitDialogToScreen();
  const int answer = OpenDialog1->exec();
  // Closed, the dialog stops watching its folder: the conversion writes
  // millions of records there, each of which the watch would be told of.
  WatchDialogFolder(false);
  if (answer != QDialog::Accepted) return std::nullopt;
  const QStringList chosen = OpenDialog1->selectedFiles();
  if (chosen.isEmpty()) return std::nullopt;
  chosen_name_ = chosen.first();
  return QFile::encodeName(chosen_name_).toStdString();
}

void TForm1::WatchDialogFolder(bool watch) {
  if (auto* model = OpenDialog1->findChild<QFileSystemModel*>()) {
    model->setOption(QFileSystemModel::DontWatchForChanges, !watch);
  }
}

void TForm1::SetStatus(const std::string& text) { Label4->setText(QString::fromStdString(text)); }

void TForm1::TellStatus(const std::string& text) {
  const QString status = QString::fromStdString(text);
  Label4->setAccessibleName(status);
  if (status.trimmed().isEmpty()) return;
  StatusNotice->setAccessibleName(status);
  StatusNotice->hide();
  StatusNotice->show();
}

void TForm1::SetFileName(const std::string& bare_name) {
  Edit1->setText(QFile::decodeName(QByteArray::fromStdString(bare_name)));
}

void TForm1::SetWaitCursor(bool on) noexcept {
  busy_ = on;
  if (on) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
  } else {
    QApplication::restoreOverrideCursor();
  }
}

// Draws only what a report changed.
void TForm1::ShowProgress(std::uint16_t percent, const std::string& status) {
  const QString text = QString::fromStdString(status);
  if (Label4->text() != text) {
    Label4->setText(text);
    Label4->repaint();
  }
  if (ProgressBar1->value() != percent) {
    ProgressBar1->setValue(percent);
    ProgressBar1->repaint();
  }
}

void TForm1::ShowError(const std::string& text) { QtErrorDisplay(this).ShowError(text); }

void TForm1::Button1Click() { BrowseAndConvert(*this, files_); }

}  // namespace zelvo
