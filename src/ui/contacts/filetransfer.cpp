/*
 * Holds the pieces both wizards share. withDefaults() fills every unset hook with Qt's file
 * dialogs, the desktop opener and the current date. LayOutWizard() places the page stack above a
 * back, next and cancel row. TwoColumnCheckList recomputes its grid on every resize, so each row
 * keeps two cells.
 */
#include "ui/contacts/filetransfer.h"

#include <QDesktopServices>
#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>
#include <QFileDialog>
#include <QFileInfo>
#include <QResizeEvent>
#include <QStyle>
#include <QUrl>

namespace velora::ui {

FileTransferHooks FileTransferHooks::withDefaults() const {
  // Works on a copy; hooks that are already set are kept as they are.
  FileTransferHooks h = *this;
  if (!h.openFile) {
    h.openFile = [](QWidget* owner, const QString& title, const QString& filter) {
      return QFileDialog::getOpenFileName(owner, title, QString(), filter);
    };
  }
  if (!h.saveFile) {
    h.saveFile = [](QWidget* owner, const QString& title, const QString& suggested, const QString& filter) {
      // Overwrite confirmation is turned off here and left to the caller.
      return QFileDialog::getSaveFileName(owner, title, suggested, filter, nullptr, QFileDialog::DontConfirmOverwrite);
    };
  }
  if (!h.chooseFolder) {
    h.chooseFolder = [](QWidget* owner, const QString& title, const QString& start) {
      return QFileDialog::getExistingDirectory(owner, title, start);
    };
  }
  if (!h.openResult) {
    h.openResult = [](const QString& path) {
      // False for a path that does not exist, without asking the desktop.
      return QFileInfo::exists(path) && QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    };
  }
  if (!h.today) h.today = [] { return QDate::currentDate(); };
  return h;
}

TwoColumnCheckList::TwoColumnCheckList(QWidget* parent) : QListWidget(parent) {
  setViewMode(QListView::ListMode);
  setFlow(QListView::LeftToRight);
  setWrapping(true);
  setResizeMode(QListView::Adjust);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Sized once here; resizeEvent() keeps it fitting afterwards.
  fitGrid();
}

QListWidgetItem* TwoColumnCheckList::addCheckItem(const QString& text, bool checked) {
  auto* item = new QListWidgetItem(text, this);
  item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
  item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
  item->setToolTip(text);
  return item;
}

void TwoColumnCheckList::resizeEvent(QResizeEvent* event) {
  QListWidget::resizeEvent(event);
  fitGrid();
}

void TwoColumnCheckList::fitGrid() {
  // Two cells per row. The list lays out as if a scroll bar were there, so leave its room.
  const int spare = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this) + 4;
  // For example, a 400-pixel viewport with a 16-pixel scroll bar gives (400 - 20) / 2 = 190 per
  // cell; a narrow list never goes below 40.
  const int width = qMax(40, (viewport()->width() - spare) / 2);
  const int height = fontMetrics().height() + 8;
  // Set only when it changes, because setting the grid lays the list out again.
  if (gridSize() != QSize(width, height)) setGridSize(QSize(width, height));
}

WizardButtons LayOutWizard(QDialog* dialog, QWidget* pages, const QString& nextText) {
  WizardButtons b;
  b.back = new QPushButton(QStringLiteral("上一步(&P)"), dialog);
  b.back->setObjectName(QStringLiteral("backButton"));
  b.next = new QPushButton(nextText, dialog);
  b.next->setObjectName(QStringLiteral("nextButton"));
  // The default button, so Enter moves the wizard on.
  b.next->setDefault(true);
  b.cancel = new QPushButton(QStringLiteral("取消(&C)"), dialog);
  b.cancel->setObjectName(QStringLiteral("cancelButton"));
  // Cancel goes through reject(), which both wizards override to refuse it while running.
  QObject::connect(b.cancel, &QPushButton::clicked, dialog, &QDialog::reject);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(b.back);
  buttons->addWidget(b.next);
  buttons->addWidget(b.cancel);
  auto* layout = new QVBoxLayout(dialog);
  layout->addWidget(pages, 1);
  layout->addLayout(buttons);
  return b;
}

}  // namespace velora::ui
