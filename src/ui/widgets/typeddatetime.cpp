/*
 * Lets a QDateTimeEdit take a whole date or time typed in one go. An event filter parented to the
 * edit starts collecting digits and separators once a digit is typed while the field's whole text
 * is selected. It shows the buffer in the field and commits it when the buffer looks complete, on
 * focus loss or on any other key. A buffer that does not parse, or a date outside the edit's
 * range, leaves the old value, and every commit or cancel puts the edit's own text back.
 */
#include "ui/widgets/typeddatetime.h"

#include <QDateTimeEdit>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QTimer>

#include <optional>

namespace velora::ui {

namespace {

// These characters count as typing, but the parsers take only "-/. " in dates and ":." in times,
// so "2024:03:05" fails to parse.
bool separator(QChar c) { return c == u'-' || c == u'/' || c == u'.' || c == u':' || c == u' '; }

// The compact form is tried first; QDate rejects impossible dates, so "20240230" gives nullopt.
std::optional<QDate> parseDate(const QString& text) {
  static const QRegularExpression compact(QStringLiteral("^(\\d{4})(\\d{2})(\\d{2})$"));
  static const QRegularExpression parts(QStringLiteral("^(\\d{4})[-/. ](\\d{1,2})[-/. ](\\d{1,2})$"));
  QRegularExpressionMatch m = compact.match(text);
  if (!m.hasMatch()) m = parts.match(text);
  if (!m.hasMatch()) return std::nullopt;
  const QDate d(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
  if (!d.isValid()) return std::nullopt;
  return d;
}

std::optional<QTime> parseTime(const QString& text) {
  // "930" splits as hour 9, minute 30, and "0930" as 09:30.
  static const QRegularExpression compact(QStringLiteral("^(\\d{1,2})(\\d{2})$"));
  static const QRegularExpression parts(QStringLiteral("^(\\d{1,2})[:.](\\d{1,2})$"));
  static const QRegularExpression hour(QStringLiteral("^(\\d{1,2})$"));
  QRegularExpressionMatch m = compact.match(text);
  if (!m.hasMatch()) m = parts.match(text);
  int minute = 0;
  if (m.hasMatch()) {
    minute = m.captured(2).toInt();
  } else {
    // A bare hour such as "9" keeps minute 0 and gives 09:00; "25" fails QTime's check.
    m = hour.match(text);
    if (!m.hasMatch()) return std::nullopt;
  }
  const QTime t(m.captured(1).toInt(), minute);
  if (!t.isValid()) return std::nullopt;
  return t;
}

// Typing is collected here and shown in the field until it makes a whole date or time.
class TypedDateTime : public QObject {
 public:
  // Being a child of the edit, the filter lives and dies with it.
  explicit TypedDateTime(QDateTimeEdit* edit) : QObject(edit), edit_(edit) { edit->installEventFilter(this); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != edit_) return false;
    switch (event->type()) {
      case QEvent::FocusIn:
        // Entering the field selects it all, so typing starts a whole new value.
        QTimer::singleShot(0, edit_, [e = edit_] {
          if (e->hasFocus()) e->selectAll();
        });
        return false;
      case QEvent::FocusOut:
        if (active_) finish();
        return false;
      case QEvent::KeyPress:
        return key(static_cast<QKeyEvent*>(event));
      default:
        return false;
    }
  }

 private:
  // Any date section makes this a date edit, so a date-time edit takes only typed dates.
  bool isDate() const { return edit_->displayedSections() & QDateTimeEdit::DateSections_Mask; }
  QLineEdit* line() const { return edit_->findChild<QLineEdit*>(); }

  bool wholeSelected() const {
    QLineEdit* l = line();
    return l && l->hasSelectedText() && l->selectedText() == l->text();
  }

  // Returns true to swallow a key the session has handled.
  bool key(QKeyEvent* e) {
    const QString text = e->text();
    const QChar c = text.size() == 1 ? text.at(0) : QChar();
    const bool typing = !c.isNull() && (c.isDigit() || separator(c)) &&
                        !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    if (!active_) {
      // A session starts only on a digit over fully selected text in a writable edit; a leading
      // separator goes to the edit as usual.
      if (!typing || !c.isDigit() || !wholeSelected() || edit_->isReadOnly()) return false;
      active_ = true;
      buffer_.clear();
    }
    if (typing) {
      // Past 16 characters further typing is dropped but still swallowed.
      if (buffer_.size() < 16) buffer_ += c;
      show();
      // "2024-3-05" completes at once, while "2024-3-5" waits for another key or focus loss.
      if (complete()) finish();
      return true;
    }
    switch (e->key()) {
      case Qt::Key_Backspace:
        buffer_.chop(1);
        show();
        return true;
      case Qt::Key_Escape:
        cancel();
        return true;
      default:
        // Enter, Tab, arrows and the rest: the typed value first, then the key as usual.
        finish();
        return false;
    }
  }

  // A full date or time: eight or four digits, or the last part of a separated one at two digits.
  bool complete() const {
    // A trailing separator leaves an empty last part, so "2024-03-" is not yet complete.
    const QStringList parts = buffer_.split(QRegularExpression(QStringLiteral("[^0-9]")));
    if (isDate()) {
      if (parts.size() == 1) return buffer_.size() >= 8;
      return parts.size() == 3 && parts.at(2).size() >= 2;
    }
    if (parts.size() == 1) return buffer_.size() >= 4;
    return parts.size() == 2 && parts.at(1).size() >= 2;
  }

  void show() {
    if (QLineEdit* l = line()) {
      // Blocking keeps the partial buffer from raising the line edit's text signals.
      const QSignalBlocker block(l);
      l->setText(buffer_);
      l->setCursorPosition(int(buffer_.size()));
    }
  }

  void finish() {
    const QString typed = buffer_;
    // The session is closed before the value is set, so signals raised by setDate or setTime find
    // no session open.
    active_ = false;
    buffer_.clear();
    if (isDate()) {
      const auto d = parseDate(typed);
      if (d && *d >= edit_->minimumDate() && *d <= edit_->maximumDate()) {
        edit_->setDate(*d);
      }
    } else if (const auto t = parseTime(typed)) {
      edit_->setTime(*t);
    }
    restoreText();
  }

  void cancel() {
    active_ = false;
    buffer_.clear();
    restoreText();
  }

  // The field shows the edit's value again, whatever was typed.
  void restoreText() {
    QLineEdit* l = line();
    if (!l) return;
    // The text is rebuilt from the edit's locale and display format, and set only when it differs.
    const QString shown = edit_->locale().toString(edit_->dateTime(), edit_->displayFormat());
    if (l->text() != shown) {
      const QSignalBlocker block(l);
      l->setText(shown);
    }
  }

  QDateTimeEdit* edit_;
  QString buffer_;
  bool active_ = false;
};

}  // namespace

void AcceptTypedDateTime(QDateTimeEdit* edit) { new TypedDateTime(edit); }

}  // namespace velora::ui
