/*
 * Builds and drives the on-top reminder window. setReminder fills its labels, and present starts
 * the reminder's program before showReminder sizes, centres, raises and plays the sound. Snoozing
 * hides the window and counts one-second ticks from timer_ until the chosen length is reached;
 * then it runs the program, shows the window again and emits reshown. The file-scope g_soundOwner
 * is shared by all pop-ups, so closing one stops the shared SoundPlayer only while its own sound
 * is the one playing. openDetails and discard work together through inDetails_ and discarded_, so
 * a pop-up removed while its opener is still running is deleted only after that call returns.
 */
#include "ui/schedule/reminderpopup.h"

#include "common/files.h"
#include "platform/shell.h"
#include "platform/sound.h"
#include "tasks/reminderfiles.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QtMath>

namespace velora::ui {

namespace {

// One player serves every pop-up; a closing pop-up silences it only while its own sound plays.
const ReminderPopup* g_soundOwner = nullptr;

QLabel* plainLabel(QWidget* parent, const char* name) {
  auto* label = new QLabel(parent);
  label->setObjectName(QString::fromLatin1(name));
  // Titles are the user's text: never read as markup.
  label->setTextFormat(Qt::PlainText);
  return label;
}

}  // namespace

// Draws in a 64 by 64 unit space scaled to size, so ReminderPicture(32) draws at half scale. The
// pixmap holds size times the device pixel ratio in pixels but reports size in logical units.
QPixmap ReminderPicture(int size) {
  const qreal dpr = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
  QPixmap pixmap(QSize(size, size) * dpr);
  pixmap.setDevicePixelRatio(dpr);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  const qreal s = size / 64.0;
  p.scale(s, s);
  // Two bells.
  p.setPen(QPen(QColor(0x8a, 0x1c, 0x1c), 2));
  p.setBrush(QColor(0xd9, 0x3b, 0x3b));
  // drawChord takes angles in sixteenths of a degree, so 45 * 16 starts at 45 degrees and 180 * 16
  // spans half a circle.
  p.drawChord(QRectF(4, 4, 22, 22), 45 * 16, 180 * 16);
  p.drawChord(QRectF(38, 4, 22, 22), -45 * 16, 180 * 16);
  // Legs.
  p.setPen(QPen(QColor(0x55, 0x55, 0x55), 4, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(17, 52), QPointF(11, 60));
  p.drawLine(QPointF(47, 52), QPointF(53, 60));
  // Face.
  p.setPen(QPen(QColor(0x8a, 0x1c, 0x1c), 3));
  p.setBrush(QColor(0xfb, 0xf7, 0xee));
  p.drawEllipse(QPointF(32, 35), 23, 23);
  p.setPen(QPen(QColor(0x66, 0x66, 0x66), 2, Qt::SolidLine, Qt::RoundCap));
  // Twelve tick marks, 30 degrees apart, around the centre (32, 35). x uses sin and y subtracts
  // cos so hour 0 points straight up. Every third tick starts at 15.5 instead of 17.5, which makes
  // it longer.
  for (int hour = 0; hour < 12; ++hour) {
    const qreal a = qDegreesToRadians(hour * 30.0);
    const qreal inner = hour % 3 == 0 ? 15.5 : 17.5;
    p.drawLine(QPointF(32 + inner * qSin(a), 35 - inner * qCos(a)), QPointF(32 + 19 * qSin(a), 35 - 19 * qCos(a)));
  }
  // Hands at ten past ten.
  p.setPen(QPen(QColor(0x22, 0x22, 0x22), 3, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(32, 35), QPointF(32 - 9 * qSin(qDegreesToRadians(55.0)), 35 - 9 * qCos(qDegreesToRadians(55.0))));
  p.setPen(QPen(QColor(0x22, 0x22, 0x22), 2, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(32, 35), QPointF(32 + 14 * qSin(qDegreesToRadians(60.0)), 35 - 14 * qCos(qDegreesToRadians(60.0))));
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0xd9, 0x3b, 0x3b));
  p.drawEllipse(QPointF(32, 35), 2.5, 2.5);
  return pixmap;
}

ReminderPopup::ReminderPopup(const AppPaths& paths, SoundPlayer& sound, Shell& shell, QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint),
      paths_(paths),
      sound_(sound),
      shell_(shell) {
  setObjectName(QStringLiteral("reminderPopup"));
  // A placeholder title until setReminder replaces it with the reminder's caption.
  setWindowTitle(QString::fromUtf16(schedule::kReminderDefaultCaption));

  auto* picture = new QLabel(this);
  picture->setObjectName(QStringLiteral("picture"));
  picture->setPixmap(ReminderPicture(64));
  picture->setAlignment(Qt::AlignTop | Qt::AlignHCenter);

  firstLine_ = plainLabel(this, "firstLine");
  secondLine_ = plainLabel(this, "secondLine");
  subjectLine_ = plainLabel(this, "subjectLine");
  subjectLine_->setWordWrap(true);
  subjectLine_->setStyleSheet(QStringLiteral("color: #0000ff;"));
  // A long subject wraps inside the window rather than widening it off the screen.
  subjectLine_->setMinimumWidth(300);
  subjectLine_->setMaximumWidth(420);
  auto* coming = plainLabel(this, "comingLine");
  coming->setText(QString::fromUtf16(schedule::kReminderComingLine));

  auto* texts = new QVBoxLayout;
  texts->setSpacing(6);
  texts->addWidget(firstLine_);
  texts->addWidget(secondLine_);
  texts->addWidget(subjectLine_);
  texts->addWidget(coming);
  texts->addStretch();

  auto* top = new QHBoxLayout;
  top->setSpacing(14);
  top->addWidget(picture, 0, Qt::AlignTop);
  top->addLayout(texts, 1);

  snoozeChoice_ = new QComboBox(this);
  snoozeChoice_->setObjectName(QStringLiteral("snoozeChoice"));
  // snooze reads these captions back through SnoozeSeconds from the current text, so each caption
  // added here must be one that function maps to a length.
  for (const schedule::SnoozeChoice& c : schedule::kSnoozeChoices) snoozeChoice_->addItem(QString::fromUtf16(c.caption));
  snoozeChoice_->setCurrentIndex(0);  // "5分钟"
  snoozeButton_ = new QPushButton(QStringLiteral("再次提醒"), this);
  snoozeButton_->setObjectName(QStringLiteral("snoozeButton"));
  dismissButton_ = new QPushButton(QStringLiteral("不再提醒"), this);
  dismissButton_->setObjectName(QStringLiteral("dismissButton"));
  detailsButton_ = new QPushButton(QStringLiteral("详情"), this);
  detailsButton_->setObjectName(QStringLiteral("detailsButton"));
  detailsButton_->setEnabled(false);
  // Enter in the window triggers the snooze.
  snoozeButton_->setDefault(true);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(snoozeChoice_);
  buttons->addWidget(snoozeButton_);
  buttons->addStretch();
  buttons->addWidget(dismissButton_);
  buttons->addWidget(detailsButton_);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(16, 16, 16, 12);
  layout->setSpacing(14);
  layout->addLayout(top);
  layout->addLayout(buttons);
  // The window takes the layout's size and cannot be resized by the user, so new texts change its
  // size only through adjustSize in showReminder.
  layout->setSizeConstraint(QLayout::SetFixedSize);

  // Created stopped; only snooze starts it, and each one-second timeout calls tick.
  timer_ = new QTimer(this);
  timer_->setInterval(1000);
  connect(timer_, &QTimer::timeout, this, &ReminderPopup::tick);
  connect(snoozeButton_, &QPushButton::clicked, this, &ReminderPopup::snooze);
  connect(dismissButton_, &QPushButton::clicked, this, &ReminderPopup::dismiss);
  connect(detailsButton_, &QPushButton::clicked, this, &ReminderPopup::openDetails);
}

// Also clears the shared owner when this pop-up's sound is playing, so g_soundOwner never keeps
// pointing at a deleted pop-up.
ReminderPopup::~ReminderPopup() { stopSound(); }

void ReminderPopup::setReminder(const schedule::DueReminder& reminder, const QDateTime& now) {
  reminder_ = reminder;
  setWindowTitle(reminder.caption());
  // Uses the poll time passed in, not the clock. tick does not call setReminder, so after a snooze
  // this line still shows the original time.
  firstLine_->setText(schedule::ReminderFirstLine(now));
  secondLine_->setText(reminder.secondLine());
  subjectLine_->setText(reminder.subjectLine());
}

void ReminderPopup::setOpener(Opener opener) {
  opener_ = std::move(opener);
  // The button follows whether the opener holds a callable; an empty one disables it.
  detailsButton_->setEnabled(static_cast<bool>(opener_));
}

void ReminderPopup::present() {
  // The program starts first; the window is shown, raised and activated after it.
  runProgram();
  showReminder();
}

void ReminderPopup::showReminder() {
  // Activating the layout and adjusting the size first makes the frame match the current texts
  // before centring.
  layout()->activate();
  adjustSize();
  centreOnScreen();
  show();
  // The frame's size is known once shown.
  centreOnScreen();
  raise();
  activateWindow();
  playSound();
}

void ReminderPopup::centreOnScreen() {
  QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  const QSize frame = frameGeometry().size();
  // Centres the frame, decorations included, in the available area. On an area at x 0 and 1920
  // wide, a 400-wide frame lands at x 760.
  move(area.x() + (area.width() - frame.width()) / 2, area.y() + (area.height() - frame.height()) / 2);
}

void ReminderPopup::playSound() {
  const QString file = tasks::ResolveReminderSound(paths_, reminder_.soundFile);
  if (file.isEmpty()) return;
  // Errors are ignored: the window is the reminder, the sound only draws attention to it.
  const QString ext = LowerExtension(file);
  // Only these three extensions go through the shared player and can be stopped later. Other files
  // are handed to the shell and keep playing after the pop-up closes.
  if (ext == u"wav" || ext == u"mid" || ext == u"avi") {
    // The owner changes only when playback started; a failed play leaves another pop-up's
    // ownership as it was.
    if (sound_.play(file)) g_soundOwner = this;
  } else {
    shell_.ShellOpenFile(file);
  }
}

void ReminderPopup::stopSound() {
  // A pop-up whose sound has been replaced by a later pop-up's leaves the player alone.
  if (g_soundOwner != this) return;
  g_soundOwner = nullptr;
  sound_.stop();
}

void ReminderPopup::runProgram() {
  const QString& program = reminder_.programFile;
  // Only a full path: a bare name is never looked up in the current folder.
  if (program.isEmpty() || !QFileInfo(program).isAbsolute() || !QFileInfo(program).isFile()) return;
  shell_.ShellOpenFile(program);
}

void ReminderPopup::snooze() {
  hide();
  stopSound();
  // The counter restarts at zero, so snoozing again from a reshown window counts the full length
  // anew. With 300 seconds, the 300th tick shows the window.
  snoozeLength_ = schedule::SnoozeSeconds(snoozeChoice_->currentText());
  counter_ = 0;
  timer_->start();
}

void ReminderPopup::tick() {
  // Guards calls made while the timer is stopped, such as a direct call from a test or a timeout
  // queued before dismiss or discard; these then change nothing.
  if (!timer_->isActive()) return;
  ++counter_;
  // A length of 0 or 1 reshows on the first tick.
  if (counter_ < snoozeLength_) return;
  timer_->stop();
  runProgram();
  showReminder();
  emit reshown();
}

bool ReminderPopup::isSnoozing() const { return timer_->isActive(); }

void ReminderPopup::dismiss() {
  timer_->stop();
  // close goes through closeEvent, which emits closed for the owner.
  close();
}

void ReminderPopup::openDetails() {
  // inDetails_ refuses a second entry while the opener is still running, for example a click
  // reaching the pop-up during a modal editor.
  if (!opener_ || inDetails_) return;
  inDetails_ = true;
  // The editor it opens must not sit beneath this window.
  setOnTop(false);
  opener_(reminder_.ownerId);
  inDetails_ = false;
  // discard ran during the opener and only hid the window. Deletion is deferred with deleteLater
  // because this method is still running on the object.
  if (discarded_) {
    deleteLater();
    return;
  }
  setOnTop(true);
}

void ReminderPopup::setOnTop(bool on) {
  const bool visible = isVisible();
  // The position is saved because changing the flags hides the window, which is then shown again
  // at the same place.
  const QPoint at = pos();
  setWindowFlag(Qt::WindowStaysOnTopHint, on);
  // A shown window is hidden by a change of its flags.
  if (visible) {
    move(at);
    show();
  }
}

void ReminderPopup::discard() {
  timer_->stop();
  stopSound();
  hide();
  // While openDetails is inside the opener, deleting here would destroy the object under that
  // call, so only a mark is left for openDetails to act on.
  if (inDetails_) {
    discarded_ = true;
    return;
  }
  // The object is gone after this; callers must not touch the pointer again.
  delete this;
}

void ReminderPopup::closeEvent(QCloseEvent* event) {
  stopSound();
  timer_->stop();
  QWidget::closeEvent(event);
  // A discarded pop-up sends no closed signal, so its owner is not told to delete one that is
  // already being removed.
  if (!discarded_) emit closed();
}

}  // namespace velora::ui
