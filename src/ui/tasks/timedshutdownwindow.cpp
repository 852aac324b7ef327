/*
 * A dialog that, while its arm box is ticked, polls a clock twice a second and runs the chosen
 * power action through the injected Power once the clock's second equals the chosen time of day.
 * The constructor wires the widgets: ticking the arm box or editing the time calls syncTimer,
 * which starts or stops the timer, and each timeout passes the clock's current moment to tick.
 * tick keeps two pieces of state: busy_, which makes ticks return at once while its question or
 * warning is open, and actedAt_, which limits one matching second to one action. The close button
 * only hides the dialog, so an armed timer keeps running.
 */
#include "ui/tasks/timedshutdownwindow.h"

#include "ui/widgets/messagegateway.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace velora::ui {

namespace {
const QString kSecondFormat = QStringLiteral("HH:mm:ss");
}

bool ShutdownTimeMatches(const QTime& chosen, const QDateTime& now) {
  // Comparing formatted strings rather than QTime values ignores milliseconds; an invalid chosen
  // time never matches.
  return chosen.isValid() && chosen.toString(kSecondFormat) == now.time().toString(kSecondFormat);
}

TimedShutdownWindow::TimedShutdownWindow(Power& power, QWidget* parent, Clock clock)
    : QDialog(parent), power_(power), clock_(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTime(); })) {
  setWindowTitle(QStringLiteral("定时关机"));
  setObjectName(QStringLiteral("TimedShutdownWindow"));
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);

  time_ = new QTimeEdit(this);
  time_->setObjectName(QStringLiteral("time"));
  time_->setDisplayFormat(kSecondFormat);
  // Starting at the current time means that arming without editing acts only if that second comes
  // round again, which in practice is the next day.
  time_->setTime(clock_().time());
  auto* timeLabel = new QLabel(QStringLiteral("定时时间："), this);
  timeLabel->setBuddy(time_);

  noPrompt_ = new QCheckBox(QStringLiteral("不需要提示"), this);
  noPrompt_->setObjectName(QStringLiteral("noPrompt"));
  noPrompt_->setChecked(true);

  shutdown_ = new QRadioButton(QStringLiteral("关机"), this);
  shutdown_->setObjectName(QStringLiteral("shutdown"));
  shutdown_->setChecked(true);
  restart_ = new QRadioButton(QStringLiteral("重起"), this);
  restart_->setObjectName(QStringLiteral("restart"));
  logOff_ = new QRadioButton(QStringLiteral("注销"), this);
  logOff_->setObjectName(QStringLiteral("logOff"));

  armed_ = new QCheckBox(QStringLiteral("启动"), this);
  armed_->setObjectName(QStringLiteral("armed"));
  auto* close = new QPushButton(QStringLiteral("关闭"), this);
  close->setObjectName(QStringLiteral("closeButton"));

  // At 500 ms two ticks fall in every second, so a matching second is still reached when one tick
  // runs late.
  timer_.setInterval(kTickInterval);
  connect(&timer_, &QTimer::timeout, this, [this] { tick(clock_()); });
  connect(armed_, &QCheckBox::toggled, this, &TimedShutdownWindow::syncTimer);
  // A time edit re-runs syncTimer, which restarts a timer stopped by a declined question while the
  // arm box is still ticked.
  connect(time_, &QTimeEdit::timeChanged, this, &TimedShutdownWindow::syncTimer);
  connect(close, &QPushButton::clicked, this, &QWidget::hide);

  auto* timeRow = new QHBoxLayout;
  timeRow->addWidget(timeLabel);
  timeRow->addWidget(time_, 1);
  auto* actionRow = new QHBoxLayout;
  actionRow->addWidget(shutdown_);
  actionRow->addWidget(restart_);
  actionRow->addWidget(logOff_);
  actionRow->addStretch(1);
  auto* bottomRow = new QHBoxLayout;
  bottomRow->addWidget(armed_);
  bottomRow->addStretch(1);
  bottomRow->addWidget(close);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(timeRow);
  layout->addWidget(noPrompt_);
  layout->addLayout(actionRow);
  layout->addLayout(bottomRow);
  layout->setSpacing(10);
  const QSize hint = sizeHint();
  // The width is at least 260 pixels; both width and height are fixed from the layout's hint at
  // construction.
  setFixedSize(qMax(hint.width(), 260), hint.height());
}

QTime TimedShutdownWindow::chosenTime() const { return time_->time(); }
void TimedShutdownWindow::setChosenTime(const QTime& time) { time_->setTime(time); }
bool TimedShutdownWindow::isArmed() const { return armed_->isChecked(); }
void TimedShutdownWindow::setArmed(bool armed) { armed_->setChecked(armed); }
void TimedShutdownWindow::setAskFirst(bool ask) { noPrompt_->setChecked(!ask); }

void TimedShutdownWindow::setAction(PowerAction action) {
  switch (action) {
    case PowerAction::Shutdown: shutdown_->setChecked(true); break;
    case PowerAction::Restart: restart_->setChecked(true); break;
    case PowerAction::LogOff: logOff_->setChecked(true); break;
  }
}

PowerAction TimedShutdownWindow::action() const {
  if (restart_->isChecked()) return PowerAction::Restart;
  if (logOff_->isChecked()) return PowerAction::LogOff;
  return PowerAction::Shutdown;
}

// Starting only an inactive timer keeps its phase, since QTimer::start on a running timer would
// restart the interval on every time edit.
void TimedShutdownWindow::syncTimer() {
  if (armed_->isChecked()) {
    if (!timer_.isActive()) timer_.start();
  } else {
    timer_.stop();
  }
}

QString TimedShutdownWindow::question() const {
  switch (action()) {
    case PowerAction::Restart: return QStringLiteral("确定重起计算机吗？");
    case PowerAction::LogOff: return QStringLiteral("确定注销计算机吗？");
    case PowerAction::Shutdown: break;
  }
  return QStringLiteral("确定关闭计算机吗？");
}

void TimedShutdownWindow::tick(const QDateTime& now) {
  if (busy_ || !armed_->isChecked()) return;
  // A non-matching second clears actedAt_, so the same clock time can act again when it next comes
  // round.
  if (!ShutdownTimeMatches(time_->time(), now)) {
    actedAt_.clear();
    return;
  }
  // Two ticks fall in every second; the second one must not act again.
  const QString second = now.time().toString(kSecondFormat);
  if (actedAt_ == second) return;

  // While busy_ is set, any tick that arrives during the question or the warning below returns at
  // once.
  busy_ = true;
  if (!noPrompt_->isChecked()) {
    // Stays stopped after a No, though "启动" stays ticked, until the time or "启动" changes.
    timer_.stop();
    if (!MessageGateway::askYesNo(this, question())) {
      busy_ = false;
      return;
    }
  }
  // actedAt_ is set before perform, so the other tick of the same second does nothing even if the
  // action fails and its warning is still open.
  actedAt_ = second;
  const Status result = power_.perform(action());
  if (!result.isOk()) MessageGateway::warn(this, result.error());
  busy_ = false;
}

}  // namespace velora::ui
