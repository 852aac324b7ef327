#pragma once
// A web address shown as a link: blue, underlined while the mouse is over it; a click reports it.

#include <QLabel>

namespace velora::ui {

class LinkLabel : public QLabel {
  Q_OBJECT
 public:
  explicit LinkLabel(const QString& address, QWidget* parent = nullptr);
  void setAddress(const QString& address);
  const QString& address() const { return address_; }

 signals:
  void clicked();

 protected:
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void setUnderlined(bool on);
  QString address_;
};

}  // namespace velora::ui
