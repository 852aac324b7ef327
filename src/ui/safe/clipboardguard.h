#pragma once
// Puts a password on the clipboard and takes it off again after a while, unless something else
// has been copied meanwhile. Only a hash of the copied text is kept, never the text itself.

#include <QByteArray>
#include <QObject>
#include <chrono>
#include <functional>

namespace velora::ui {

class ClipboardGuard : public QObject {
  Q_OBJECT
 public:
  // Runs `action` once after `delay`; tests pass a fake clock.
  using Schedule = std::function<void(std::chrono::milliseconds delay, std::function<void()> action)>;
  static constexpr std::chrono::milliseconds kClearAfter{30000};

  explicit ClipboardGuard(Schedule schedule = {}, QObject* parent = nullptr);
  ~ClipboardGuard() override;

  void copy(const QString& secret);
  // Clears the clipboard now when it still holds the copied text (lock, end of session).
  void clearNow();
  bool holdsSecret() const;

 private:
  void clearIfUnchanged();
  Schedule schedule_;
  QByteArray digest_;  // of the copied text; empty when nothing is pending
  quint64 generation_ = 0;
};

}  // namespace velora::ui
