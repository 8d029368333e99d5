#include "main/main.h"

#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QFont>
#include <QFontDatabase>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QTimer>
#include <QWindow>
#include <cstdint>
#include <string>

#include "main/error_display.h"
#include "storage/decimal.h"

namespace zelvo {
namespace {

constexpr QPoint kWindowPosition{-3, 107};
constexpr QSize kWindowOuterSize{328, 241};
constexpr int kFontPixels = 11;
constexpr int kStatusFontPixels = 13;

// The window's font: "MS Sans Serif" where the system has it, otherwise the
// system's own sans-serif font, at the given character height.
QFont WindowFont(int pixels) {
  static const QString kFamily = QStringLiteral("MS Sans Serif");
  QFont font(QFontDatabase::hasFamily(kFamily)
                 ? kFamily
                 : QFontDatabase::systemFont(QFontDatabase::GeneralFont).family());
  font.setPixelSize(pixels);
  return font;
}

QLabel* MakeLabel(QWidget* window, const QRect& geometry, const QString& text) {
  auto* label = new QLabel(window);
  label->setGeometry(geometry);
  label->setTextFormat(Qt::PlainText);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label->setText(text);
  return label;
}

QPushButton* MakeButton(QWidget* window, const QRect& geometry, const QString& text) {
  auto* button = new QPushButton(text, window);
  button->setGeometry(geometry);
  button->setAutoDefault(false);  // Enter clicks no button of this window
  button->setDefault(false);
  return button;
}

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

QIcon ApplicationIcon() { return QIcon(QStringLiteral(":/zelvo_icon.png")); }

void SetUpApplication() {
  QApplication::setApplicationName(QStringLiteral("Zelvo Convertor"));
  QApplication::setApplicationDisplayName(QStringLiteral("Zelvo Convertor"));
  QApplication::setWindowIcon(ApplicationIcon());
}

TForm1::TForm1(QWidget* parent) : QWidget(parent, Qt::Window) {
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
  setWindowTitle(QStringLiteral("Zelvo Convertor"));
  setWindowIcon(ApplicationIcon());
  setFont(WindowFont(kFontPixels));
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
  OpenDialog1 = new QFileDialog(this);
  OpenDialog1->setOption(QFileDialog::DontUseNativeDialog, true);
  OpenDialog1->setAcceptMode(QFileDialog::AcceptOpen);
  OpenDialog1->setFileMode(QFileDialog::AnyFile);  // the name need not exist
  OpenDialog1->setNameFilters({QStringLiteral("Zelvo 1.00 files (*.alb)")});
  OpenDialog1->setDefaultSuffix(QStringLiteral("alb"));  // a typed "music" means "music.alb"

  // The layout creates the controls in this order.
  Label1 = MakeLabel(this, {8, 32, 74, 13}, QStringLiteral("File to Convert: "));
  // Sized to its text: 74 x 13 in "MS Sans Serif"; a wider substitute font
  // widens it, under the edge of Edit1, rather than cutting the text short.
  Label1->adjustSize();
  Label2 = MakeLabel(this, {8, 64, 305, 33},
                     QStringLiteral("This utility will convert the files of Zelvo versions 1.0x "
                                    "and 1.1x to Zelvo version 1.2x."));
  Label2->setWordWrap(true);
  Label3 = MakeLabel(this, {8, 96, 305, 33},
                     QStringLiteral("Browse for the file you want to convert.  The progress bar "
                                    "will show when the conversion is ready."));
  Label3->setWordWrap(true);
  Label4 = MakeLabel(this, {8, 152, 305, 17}, QStringLiteral(" "));
  Label4->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  QFont status_font = WindowFont(kStatusFontPixels);
  status_font.setBold(true);
  Label4->setFont(status_font);
  QPalette status_palette = Label4->palette();
  status_palette.setColor(QPalette::WindowText, Qt::black);
  Label4->setPalette(status_palette);

  Button1 = MakeButton(this, {232, 28, 75, 21}, QStringLiteral("Browse"));
  Edit1 = new QLineEdit(QStringLiteral(" "), this);
  Edit1->setGeometry(88, 28, 121, 21);
  Edit1->setReadOnly(true);
  Button2 = MakeButton(this, {232, 184, 75, 25}, QStringLiteral("Exit"));
  ProgressBar1 = new QProgressBar(this);
  ProgressBar1->setGeometry(8, 128, 305, 17);
  ProgressBar1->setRange(0, 100);
  ProgressBar1->setValue(0);
  ProgressBar1->setTextVisible(false);  // the status line shows the number

  setTabOrder(Button1, Edit1);
  setTabOrder(Edit1, Button2);
  setTabOrder(Button2, ProgressBar1);

  connect(Button1, &QPushButton::clicked, this,
          [this] { RunHandler(this, [this] { Button1Click(); }); });
  connect(Button2, &QPushButton::clicked, this,
          [this] { RunHandler(this, [this] { Button2Click(); }); });
}

TForm1::~TForm1() = default;

void TForm1::Button2Click() { close(); }

void TForm1::Button1Click() {
  if (!chosen_name_.isEmpty()) {
    // The name field shows the last choice's full name.  Not by selectFile:
    // that selection completes only once the dialog has read the folder in
    // the background, and then puts the bare name over whatever the user
    // has typed by then.
    if (auto* name_field = OpenDialog1->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
      name_field->setText(chosen_name_);
    } else {
      OpenDialog1->selectFile(chosen_name_);
    }
  }
  if (OpenDialog1->exec() != QDialog::Accepted) return;
  const QStringList chosen = OpenDialog1->selectedFiles();
  if (chosen.isEmpty()) return;
  chosen_name_ = chosen.first();

  const std::string path = QFile::encodeName(chosen_name_).toStdString();
  const std::string bare_name = PathFileName(path);
  Label4->setText(QStringLiteral("Converting"));
  Edit1->setText(QFile::decodeName(QByteArray::fromStdString(bare_name)));
  // The conversion holds the event loop: what it should show is drawn at once.
  Label4->repaint();
  Edit1->repaint();
  // Each report is drawn at once, but only what it changed: a large
  // collection reports thousands of times and most reports repeat the last
  // percentage.
  ConversionRun(files_, PathFolder(path), bare_name, [this](std::uint16_t percent) {
    const QString status = QStringLiteral("Converting - %1%").arg(percent);
    if (Label4->text() != status) {
      Label4->setText(status);
      Label4->repaint();
    }
    if (ProgressBar1->value() != percent) {
      ProgressBar1->setValue(percent);
      ProgressBar1->repaint();
    }
  });
  Label4->setText(QStringLiteral("klaar"));
}

}  // namespace zelvo
