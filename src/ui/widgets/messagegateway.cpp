/*
 * Sends every message box through one static function. Each request is appended to a process-wide
 * history, then either handed to an installed answerer or shown as a real modal QMessageBox. For a
 * real box, the answer is reduced to one of the buttons the request offered, or to NoButton when
 * none of them fits. plain, warn and askYesNo are shorthands that fill in the caption, icon and
 * buttons.
 */
#include "ui/widgets/messagegateway.h"

#include <QWidget>

namespace velora::ui {

namespace {

// The answerer is a function-local static built on first use. It starts empty, and an empty
// answerer means real boxes are shown.
MessageGateway::Answerer& answerer() {
  static MessageGateway::Answerer instance;
  return instance;
}

// The history grows with every request until clearHistory().
QList<MessageRequest>& requests() {
  static QList<MessageRequest> instance;
  return instance;
}

QMessageBox::Icon toQtIcon(MsgIcon icon) {
  switch (icon) {
    case MsgIcon::Information: return QMessageBox::Information;
    case MsgIcon::Warning: return QMessageBox::Warning;
    case MsgIcon::Question: return QMessageBox::Question;
    case MsgIcon::Error: return QMessageBox::Critical;
    case MsgIcon::None: break;
  }
  // MsgIcon::None, and any value the switch does not list, maps to NoIcon.
  return QMessageBox::NoIcon;
}

// The button a box answers with when it is closed without a choice (Esc or the title bar).
QMessageBox::StandardButton escapeAnswer(QMessageBox::StandardButtons buttons) {
  // The priority order decides the answer to a box closed with Esc. A Yes|No box gives No, and an
  // Ok-only box gives Ok.
  for (auto b : {QMessageBox::Cancel, QMessageBox::No, QMessageBox::Abort, QMessageBox::Ignore,
                 QMessageBox::Ok}) {
    if (buttons.testFlag(b)) return b;
  }
  return QMessageBox::NoButton;
}

}  // namespace

QMessageBox::StandardButton MessageGateway::show(const MessageRequest& request) {
  // The request is recorded before anyone answers it, so the history also lists requests that
  // tests answered.
  requests().append(request);
  if (answerer()) return answerer()(request);

  // An empty button set becomes Ok, so a real box always has a button to press.
  const QMessageBox::StandardButtons buttons =
      request.buttons == QMessageBox::NoButton ? QMessageBox::StandardButtons(QMessageBox::Ok)
                                               : request.buttons;
  QMessageBox box(toQtIcon(request.icon), request.caption, request.text, buttons, request.owner);
  const int result = box.exec();
  // exec() returns the standard button, or an escape code when the box was closed otherwise.
  const auto pressed = static_cast<QMessageBox::StandardButton>(result);
  // A result that is not one of the offered buttons goes through escapeAnswer.
  if (buttons.testFlag(pressed)) return pressed;
  return escapeAnswer(buttons);
}

void MessageGateway::plain(QWidget* owner, const QString& text) {
  show({owner, text, QStringLiteral("Velora"), MsgIcon::None, QMessageBox::Ok});
}

void MessageGateway::warn(QWidget* owner, const QString& text) {
  show({owner, text, QStringLiteral("Velora"), MsgIcon::Warning, QMessageBox::Ok});
}

bool MessageGateway::askYesNo(QWidget* owner, const QString& text) {
  // Only Yes gives true; Esc or closing the box maps to No.
  return show({owner, text, QStringLiteral("Velora"), MsgIcon::Question,
               QMessageBox::Yes | QMessageBox::No}) == QMessageBox::Yes;
}

void MessageGateway::setAnswerer(Answerer answerer_) { answerer() = std::move(answerer_); }

const QList<MessageRequest>& MessageGateway::history() { return requests(); }

void MessageGateway::clearHistory() { requests().clear(); }

}  // namespace velora::ui
