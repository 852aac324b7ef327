/*
 * Edits a day style (its name, colour and picture) and saves it. Both constructors call build()
 * and then fill the fields, from defaults or from an existing style. The colour and picture
 * buttons go through replaceable chooser functions, and accept() hands the collected edit to
 * SaveDayStyle, closing the dialog only when the save succeeds.
 */
#include "ui/calendar/daystyledialog.h"

#include "ui/calendar/styleappearance.h"
#include "ui/widgets/messagegateway.h"

#include <QColorDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace velora::ui {

namespace {

// The picture button is this square plus 8 px of margin; pictures are shown no larger than
// kPictureShown.
constexpr int kPictureBox = 56;  // the picture box's inner square
constexpr int kPictureShown = 48;

std::optional<QColor> askColour(QWidget* owner, const QColor& current) {
  const QColor chosen = QColorDialog::getColor(current, owner, QStringLiteral("颜色"));
  // A cancelled colour dialog gives an invalid colour, turned into nullopt so the style's colour
  // stays as it was.
  if (!chosen.isValid()) return std::nullopt;
  return chosen;
}

QString askPicture(QWidget* owner, const QString& folder) {
  // The folder is created first so the file dialog can open in it, even on first use.
  QDir().mkpath(folder);
  return QFileDialog::getOpenFileName(owner, QStringLiteral("选择图片"), folder,
                                      QStringLiteral("图片文件 (*.ico *.bmp *.png *.jpg *.jpeg *.gif);;所有文件 (*)"));
}

// The picture at its own size, shrunk to the box when larger; null when it cannot be read.
QPixmap pictureOf(const QString& path) {
  QPixmap pixmap;
  if (path.isEmpty()) return pixmap;
  // Reading the file as an icon first lets a multi-size file such as .ico give its largest frame;
  // when the icon reports no sizes, QImageReader reads the file instead.
  const QIcon icon(path);
  const QList<QSize> sizes = icon.availableSizes();
  if (!sizes.isEmpty()) {
    QSize largest;
    for (const QSize& s : sizes) {
      // Sizes are compared by area: 32x32 (1024) wins over 48x16 (768).
      if (s.width() * s.height() > largest.width() * largest.height()) largest = s;
    }
    pixmap = icon.pixmap(largest);
  } else {
    QImageReader reader(path);
    pixmap = QPixmap::fromImageReader(&reader);
  }
  // Pictures are only shrunk: 256x128 becomes 48x24 with its aspect ratio kept, while a 32x32
  // picture is shown at its own size.
  if (!pixmap.isNull() && (pixmap.width() > kPictureShown || pixmap.height() > kPictureShown))
    pixmap = pixmap.scaled(kPictureShown, kPictureShown, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  return pixmap;
}

}  // namespace

DayStyleDialog::DayStyleDialog(db::Database& db, const AppPaths& paths, QWidget* parent)
    : QDialog(parent), db_(db), paths_(paths) {
  build();
  // A new style keeps the default id_ and colour_ and shows no picture.
  name_->setText(QString::fromUtf16(kNewStyleName));
  showColour();
  showPicture({});
}

DayStyleDialog::DayStyleDialog(db::Database& db, const AppPaths& paths, const DayStyle& style, QWidget* parent)
    : QDialog(parent), db_(db), paths_(paths), id_(style.id), colour_(style.colour) {
  build();
  name_->setText(style.name);
  showColour();
  // The stored picture is only shown; chosenPicture_ stays empty unless the user picks a new one,
  // and that empty value is what SaveDayStyle receives.
  showPicture(StyleIconPath(paths_, style));
}

void DayStyleDialog::build() {
  setWindowTitle(QStringLiteral("定义日历样式"));
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  // The click handlers call these members rather than the dialogs directly, and do nothing when
  // one is empty.
  chooseColour_ = askColour;
  choosePicture_ = askPicture;

  name_ = new QLineEdit(this);
  name_->setObjectName(QStringLiteral("name"));
  name_->setMinimumWidth(180);

  colourBox_ = new QToolButton(this);
  colourBox_->setObjectName(QStringLiteral("colour"));
  colourBox_->setFixedSize(80, 22);
  colourBox_->setCursor(Qt::PointingHandCursor);

  pictureBox_ = new QToolButton(this);
  pictureBox_->setObjectName(QStringLiteral("picture"));
  pictureBox_->setToolTip(QStringLiteral("最佳图片大小"));
  pictureBox_->setFixedSize(kPictureBox + 8, kPictureBox + 8);
  pictureBox_->setIconSize(QSize(kPictureShown, kPictureShown));
  pictureBox_->setCursor(Qt::PointingHandCursor);

  ok_ = new QPushButton(QStringLiteral("确定"), this);
  ok_->setObjectName(QStringLiteral("ok"));
  ok_->setDefault(true);
  cancel_ = new QPushButton(QStringLiteral("取消"), this);
  cancel_->setObjectName(QStringLiteral("cancel"));
  cancel_->setAutoDefault(false);

  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("名称："), name_);
  form->addRow(QStringLiteral("颜色："), colourBox_);

  auto* fields = new QHBoxLayout;
  fields->addLayout(form, 1);
  fields->addSpacing(12);
  fields->addWidget(pictureBox_, 0, Qt::AlignTop);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(ok_);
  buttons->addWidget(cancel_);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(fields);
  layout->addStretch(1);
  layout->addLayout(buttons);

  connect(colourBox_, &QToolButton::clicked, this, &DayStyleDialog::chooseColour);
  connect(pictureBox_, &QToolButton::clicked, this, &DayStyleDialog::choosePicture);
  connect(ok_, &QPushButton::clicked, this, &DayStyleDialog::accept);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);

  // The size is fixed at the hint once every widget is laid out, so the dialog cannot be resized.
  setFixedSize(sizeHint());
}

void DayStyleDialog::showColour() {
  const QColor c = StyleQColor(colour_, palette());
  // The HexArgb name carries the alpha channel into the style sheet as well.
  colourBox_->setStyleSheet(QStringLiteral("QToolButton { background-color: %1; border: 1px solid #808080; }")
                                .arg(c.name(QColor::HexArgb)));
}

void DayStyleDialog::showPicture(const QString& path) {
  const QPixmap pixmap = pictureOf(path);
  pictureBox_->setIcon(pixmap.isNull() ? QIcon() : QIcon(pixmap));
}

void DayStyleDialog::chooseColour() {
  if (!chooseColour_) return;
  // The current colour is offered as the starting point; only a colour actually chosen is
  // converted back with StyleColourOf and shown.
  if (const auto chosen = chooseColour_(this, StyleQColor(colour_, palette()))) {
    colour_ = StyleColourOf(*chosen);
    showColour();
  }
}

void DayStyleDialog::choosePicture() {
  if (!choosePicture_) return;
  const QString path = choosePicture_(this, StyleFolder(paths_));
  // A cancelled file dialog gives an empty path, which keeps the previously chosen picture.
  if (path.isEmpty()) return;
  chosenPicture_ = QFileInfo(path).absoluteFilePath();
  showPicture(chosenPicture_);
}

void DayStyleDialog::accept() {
  DayStyleEdit edit;
  edit.id = id_;
  edit.name = name_->text();
  edit.colour = colour_;
  edit.chosenPicture = chosenPicture_;
  // Validation and storage are done by SaveDayStyle. On failure the dialog stays open with its
  // message, and when the outcome blames the name, the name is selected for retyping.
  const DayStyleSaveOutcome outcome = SaveDayStyle(db_, paths_, edit);
  if (!outcome.ok) {
    MessageGateway::warn(this, outcome.message);
    if (outcome.focusName) {
      name_->setFocus();
      name_->selectAll();
    }
    return;
  }
  // Keeps the id SaveDayStyle returned, recorded before the dialog closes as accepted.
  savedId_ = outcome.id;
  QDialog::accept();
}

}  // namespace velora::ui
