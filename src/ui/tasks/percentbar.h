#pragma once
// A progress bar the user sets with the mouse: the position is x × 100 ÷ width of the point
// clicked (and follows the mouse while the button is held). Used for "完成率:" and
// "实现该目标的意愿强度".

#include <QProgressBar>

namespace velora::ui {

class PercentBar : public QProgressBar {
  Q_OBJECT
 public:
  explicit PercentBar(QWidget* parent = nullptr);

  // The value a click at x (in the bar's own coordinates) gives.
  int valueAt(int x) const;

 signals:
  // The user changed the value (not emitted for setValue from code).
  void valueEdited(int value);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void edit(int value);
};

}  // namespace velora::ui
