#pragma once
// "关于Velora".

#include "platform/shell.h"

#include <QDialog>

class QLabel;
class QPushButton;

namespace velora::ui {

class AboutDialog : public QDialog {
  Q_OBJECT
 public:
  // `homePage` empty: the link line is left out.
  AboutDialog(const QString& homePage, Shell& shell, QWidget* parent = nullptr);

  QLabel* link() const { return link_; }
  QPushButton* closeButton() const { return close_; }

 private:
  QLabel* link_ = nullptr;
  QPushButton* close_ = nullptr;
};

}  // namespace velora::ui
