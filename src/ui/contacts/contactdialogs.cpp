/*
 * Two small modal dialogs for the contact editor, each paired with a helper that runs it and
 * returns std::nullopt on cancel: one edits an activity's text and date, the other a custom field
 * caption. Each helper builds its dialog on the stack, fills it, runs exec() and reads the trimmed
 * results back.
 */
#include "ui/contacts/contactdialogs.h"

#include "ui/shell/dialogsupport.h"
#include "ui/widgets/datepopup.h"
#include "ui/widgets/typeddatetime.h"

#include <QDateTimeEdit>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace velora::ui {

ActivityDialog::ActivityDialog(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QString::fromUtf16(kActivityWindowCaption));
  setObjectName(QStringLiteral("activityDialog"));
  MakeSmallDialog(this);

  text_ = new QPlainTextEdit(this);
  text_->setObjectName(QStringLiteral("activityText"));
  // Tab moves focus on to the date box instead of typing a tab character into the activity text.
  text_->setTabChangesFocus(true);
  date_ = new QDateTimeEdit(this);
  date_->setObjectName(QStringLiteral("activityDate"));
  // Seconds are shown because when() keeps them; only milliseconds are dropped there.
  date_->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
  date_->setCalendarPopup(true);
  date_->setCalendarWidget(new DatePopupCalendar(date_));
  AcceptTypedDateTime(date_);

  auto* ok = MakeDialogButton(QStringLiteral("确定"), "ok", this);
  // OK is the default button, so Enter accepts the dialog, though not while typing in the
  // multi-line text.
  ok->setDefault(true);
  auto* cancel = MakeDialogButton(QStringLiteral("取消"), "cancel", this);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

  auto* grid = new QGridLayout;
  grid->addWidget(new QLabel(QStringLiteral("内容："), this), 0, 0, Qt::AlignTop);
  grid->addWidget(text_, 0, 1);
  grid->addWidget(new QLabel(QStringLiteral("日期："), this), 1, 0);
  grid->addWidget(date_, 1, 1, Qt::AlignLeft);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid, 1);
  layout->addLayout(ButtonRow({ok, cancel}));
  setFixedSize(420, 260);
}

void ActivityDialog::setEntry(const QString& text, const QDateTime& when, const QDateTime& now) {
  text_->setPlainText(text);
  // An invalid when, as for an activity with no stored date, shows now instead.
  date_->setDateTime(when.isValid() ? when : now);
}

// Leading and trailing whitespace is dropped, so an entry of only spaces reads as empty.
QString ActivityDialog::text() const { return text_->toPlainText().trimmed(); }

QDateTime ActivityDialog::when() const {
  const QDateTime t = date_->dateTime();
  // Rebuilds the time from hour, minute and second, dropping milliseconds: 12:30:45.678 becomes
  // 12:30:45.
  return QDateTime(t.date(), QTime(t.time().hour(), t.time().minute(), t.time().second()));
}

std::optional<ActivityInput> EditActivity(QWidget* owner, const QString& text, const QDateTime& when,
                                          const QDateTime& now) {
  ActivityDialog dialog(owner);
  dialog.setEntry(text, when, now);
  // Anything but accept, including closing the window, gives std::nullopt.
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return ActivityInput{dialog.text(), dialog.when()};
}

CaptionDialog::CaptionDialog(const QString& current, QWidget* parent) : QDialog(parent) {
  setWindowTitle(QString::fromUtf16(kCaptionDialogCaption));
  setObjectName(QStringLiteral("captionDialog"));
  MakeSmallDialog(this);
  edit_ = new QLineEdit(this);
  edit_->setObjectName(QStringLiteral("caption"));
  // Typing stops at kCustomCaptionMaxLength characters.
  edit_->setMaxLength(kCustomCaptionMaxLength);
  edit_->setText(current);
  // Selected so that typing replaces the current caption at once.
  edit_->selectAll();
  edit_->setMinimumWidth(220);
  auto* ok = MakeDialogButton(QStringLiteral("确定"), "ok", this);
  ok->setDefault(true);
  auto* cancel = MakeDialogButton(QStringLiteral("取消"), "cancel", this);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  auto* row = new QHBoxLayout;
  row->addWidget(new QLabel(QStringLiteral("新名称："), this));
  row->addWidget(edit_, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(row);
  layout->addLayout(ButtonRow({ok, cancel}));
}

QString CaptionDialog::caption() const { return edit_->text().trimmed(); }

std::optional<QString> AskCustomCaption(QWidget* owner, const QString& current) {
  CaptionDialog dialog(current, owner);
  // A caption that is blank after trimming counts as cancelled, so a label cannot be renamed to
  // nothing.
  if (dialog.exec() != QDialog::Accepted || dialog.caption().isEmpty()) return std::nullopt;
  return dialog.caption();
}

}  // namespace velora::ui
