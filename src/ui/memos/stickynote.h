#pragma once
// The sticky note ("新便笺"): a small always-on-top window for jotting a new memo from anywhere.
// One at a time; it is destroyed when closed.

#include <QWidget>
#include <functional>

class QLineEdit;
class QPushButton;
class QTextEdit;

namespace velora::db {
class Database;
}

namespace velora::ui {

class StickyNote : public QWidget {
  Q_OBJECT
 public:
  using DatabaseProvider = std::function<db::Database*()>;
  using Clock = std::function<QDateTime()>;
  explicit StickyNote(DatabaseProvider database, Clock clock = {}, QWidget* parent = nullptr);

  // "保存": stores the memo and closes. False (the window stays) when nothing was stored.
  bool save();
  // Stores typed text without questions (the session is closing); unknown labels are left out.
  bool saveQuietly();
  bool hasText() const;

  QLineEdit* labelBox() const { return labels_; }
  QTextEdit* memoBox() const { return memo_; }
  QPushButton* labelButton() const { return labelButton_; }
  QPushButton* saveButton() const { return saveButton_; }
  QPushButton* cancelButton() const { return cancelButton_; }

 signals:
  void memoStored(qint64 key);

 private:
  void pickLabels();
  bool store(bool ask);

  DatabaseProvider database_;
  Clock clock_;
  QLineEdit* labels_ = nullptr;
  QPushButton* labelButton_ = nullptr;
  QTextEdit* memo_ = nullptr;
  QPushButton* saveButton_ = nullptr;
  QPushButton* cancelButton_ = nullptr;
};

}  // namespace velora::ui
