/*
 * Builds the modal about box: a gradient banner that runs edge to edge, the version line, an
 * optional home-page link opened through the shell, and a default close button. The widgets are
 * made in order and then stacked in one vertical layout, with the link and the close button kept
 * for their accessors.
 */
#include "ui/shell/aboutdialog.h"

#include "ui/shell/linklabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace velora::ui {

AboutDialog::AboutDialog(const QString& homePage, Shell& shell, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("AboutDialog"));
  setWindowTitle(QStringLiteral("关于Velora"));
  setModal(true);
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);

  auto* banner = new QLabel(QStringLiteral("Velora    助您成功"), this);
  banner->setObjectName(QStringLiteral("banner"));
  banner->setAlignment(Qt::AlignCenter);
  banner->setMinimumHeight(72);
  QFont font = banner->font();
  // The banner font is 1.8 times the label's default size, so it follows the system font instead
  // of a fixed point size.
  font.setPointSizeF(font.pointSizeF() * 1.8);
  font.setBold(true);
  banner->setFont(font);
  banner->setStyleSheet(QStringLiteral(
      "QLabel#banner { color: white; padding: 12px 32px;"
      " background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 #1f5fa8, stop:1 #4a9be0); }"));

  auto* version = new QLabel(QStringLiteral("版本号：2.3 版"), this);
  version->setObjectName(QStringLiteral("versionLabel"));

  auto* link = new LinkLabel(homePage, this);
  link->setObjectName(QStringLiteral("homeLink"));
  link_ = link;
  // An empty address still gets a label in the layout, but it is hidden. A click then never
  // reaches the shell.
  link->setVisible(!homePage.isEmpty());
  // The lambda copies `homePage` but holds `shell` by reference, so the shell must outlive this
  // dialog.
  connect(link, &LinkLabel::clicked, this, [&shell, homePage] { shell.OpenInBrowser(homePage); });

  close_ = new QPushButton(QStringLiteral("关闭"), this);
  close_->setObjectName(QStringLiteral("closeButton"));
  // As the default button, close takes Enter and accepts the dialog.
  close_->setDefault(true);
  connect(close_, &QPushButton::clicked, this, &QDialog::accept);

  auto* body = new QVBoxLayout;
  body->setContentsMargins(24, 16, 24, 8);
  body->setSpacing(10);
  body->addWidget(version);
  body->addWidget(link);
  auto* buttons = new QHBoxLayout;
  buttons->setContentsMargins(24, 0, 24, 16);
  buttons->addStretch(1);
  buttons->addWidget(close_);

  // The outer layout has no margins so the banner reaches the dialog's edges. The body and the
  // button row carry their own 24-pixel side margins instead.
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(banner);
  layout->addLayout(body);
  layout->addLayout(buttons);
}

}  // namespace velora::ui
