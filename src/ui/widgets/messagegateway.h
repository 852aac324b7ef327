#pragma once

#include <QList>
#include <QMessageBox>
#include <QString>

#include <functional>

class QWidget;

namespace velora::ui {

enum class MsgIcon { None, Information, Warning, Question, Error };

struct MessageRequest {
  QWidget* owner = nullptr;
  QString text;
  QString caption;  // "Velora" as a rule
  MsgIcon icon = MsgIcon::None;
  QMessageBox::StandardButtons buttons = QMessageBox::Ok;
};

// Every message box of the program goes through here so tests can answer them.
class MessageGateway {
 public:
  // Shows a modal box (or asks the test answerer) and returns the button pressed.
  static QMessageBox::StandardButton show(const MessageRequest& request);
  static void plain(QWidget* owner, const QString& text);     // caption "Velora", no icon, OK
  static void warn(QWidget* owner, const QString& text);      // caption "Velora", warning icon, OK
  static bool askYesNo(QWidget* owner, const QString& text);  // caption "Velora", question icon; true on Yes

  // Tests: every request goes to the answerer instead of a real box; nullptr restores real boxes.
  using Answerer = std::function<QMessageBox::StandardButton(const MessageRequest&)>;
  static void setAnswerer(Answerer answerer);
  static const QList<MessageRequest>& history();  // every request since the last clearHistory()
  static void clearHistory();
};

}  // namespace velora::ui
