#pragma once
// "定义日历样式": name, colour and picture of one day style, new or edited. "确定" saves through the
// day-style service and closes; a refusal or failure shows its message and keeps the dialog open.

#include "calendar/daystyles.h"
#include "common/apppaths.h"

#include <QColor>
#include <QDialog>
#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace velora {
namespace db {
class Database;
}
}  // namespace velora

namespace velora::ui {

class DayStyleDialog : public QDialog {
  Q_OBJECT
 public:
  // A new style: the name "新日历", white, no picture.
  DayStyleDialog(db::Database& db, const AppPaths& paths, QWidget* parent = nullptr);
  // The style given.
  DayStyleDialog(db::Database& db, const AppPaths& paths, const DayStyle& style, QWidget* parent = nullptr);

  // The colour and picture dialogs; tests replace them. The colour chooser returns nothing when
  // cancelled, the picture chooser an empty text.
  using ColourChooser = std::function<std::optional<QColor>(QWidget* owner, const QColor& current)>;
  using PictureChooser = std::function<QString(QWidget* owner, const QString& folder)>;
  void setColourChooser(ColourChooser chooser) { chooseColour_ = std::move(chooser); }
  void setPictureChooser(PictureChooser chooser) { choosePicture_ = std::move(chooser); }

  // Clicks on the colour box and the picture box.
  void chooseColour();
  void choosePicture();

  StyleColour colour() const { return colour_; }
  QString chosenPicture() const { return chosenPicture_; }
  // The id written by the last successful "确定".
  int savedId() const { return savedId_; }

  void accept() override;  // "确定"

 private:
  void build();
  void showColour();
  void showPicture(const QString& path);

  db::Database& db_;
  const AppPaths& paths_;
  std::optional<int> id_;
  StyleColour colour_;
  QString chosenPicture_;
  int savedId_ = 0;
  ColourChooser chooseColour_;
  PictureChooser choosePicture_;

  QLineEdit* name_ = nullptr;
  QToolButton* colourBox_ = nullptr;
  QToolButton* pictureBox_ = nullptr;
  QPushButton* ok_ = nullptr;
  QPushButton* cancel_ = nullptr;
};

}  // namespace velora::ui
