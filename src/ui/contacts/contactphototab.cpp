// ContactEditor: the "照片" tab and its pictures.

#include "ui/contacts/contacteditor.h"

#include "common/filesafety.h"
#include "contacts/contactchoices.h"
#include "labels/labels.h"
#include "platform/shell.h"
#include "platform/sound.h"
#include "schedule/contactreminders.h"
#include "settings/settings.h"
#include "storage/database.h"
#include "ui/contacts/contactdialogs.h"
#include "ui/contacts/contacteditor_parts.h"
#include "ui/contacts/contacticons.h"
#include "ui/contacts/contactphotos.h"
#include "ui/contacts/contactpicker.h"
#include "ui/schedule/contactreminderdialog.h"
#include "ui/shell/dialogsupport.h"
#include "ui/tasks/taskeditor.h"  // AskAttachmentKind
#include "ui/widgets/datepopup.h"
#include "ui/widgets/editorparts.h"
#include "ui/widgets/labelpicker.h"
#include "ui/widgets/messagegateway.h"
#include "ui/widgets/typeddatetime.h"

#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QListWidget>
#include <QLoggingCategory>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace velora::ui {

using namespace velora::contacts;

namespace {

QString fileNamePart(const QString& path) {
  // Takes the text after the last '/' or '\', so "C:\pics\a.png" gives "a.png"; a string with no
  // separator comes back whole.
  const qsizetype cut = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
  return cut < 0 ? path : path.mid(cut + 1);
}

}  // namespace

QWidget* ContactEditor::buildPhotoTab() {
  auto* page = new QWidget(this);
  page->setObjectName(QStringLiteral("photoTab"));
  viewer_ = new PhotoViewer(page);
  viewer_->setObjectName(QStringLiteral("viewer"));
  strip_ = new PhotoStrip(page);
  strip_->setObjectName(QStringLiteral("strip"));
  // Adding, deleting and stepping through pictures all select a row through setCurrentRow, and
  // selectPicture follows that row to update the viewer.
  connect(strip_, &QListWidget::currentRowChanged, this, &ContactEditor::selectPicture);

  auto button = [page](const QString& text, const char* name) { return MakeDialogButton(text, name, page); };
  auto* add = button(QStringLiteral("添加"), "addPicture");
  auto* saveAs = button(QStringLiteral("另存为"), "savePictureAs");
  saveAs->hide();
  auto* remove = button(QStringLiteral("删除"), "deletePicture");
  auto* previous = button(QStringLiteral("上一个"), "previousPicture");
  auto* next = button(QStringLiteral("下一个"), "nextPicture");
  auto* fit = button(QStringLiteral("合适大小"), "fitPicture");
  auto* actual = button(QStringLiteral("实际大小"), "actualPicture");
  connect(add, &QPushButton::clicked, this, &ContactEditor::addPicture);
  connect(saveAs, &QPushButton::clicked, this, &ContactEditor::savePictureAs);
  connect(remove, &QPushButton::clicked, this, &ContactEditor::deletePicture);
  connect(previous, &QPushButton::clicked, this, &ContactEditor::previousPicture);
  connect(next, &QPushButton::clicked, this, &ContactEditor::nextPicture);
  // Fitting and actual size go straight to the viewer; the editor keeps no state for them.
  connect(fit, &QPushButton::clicked, viewer_, &PhotoViewer::fit);
  connect(actual, &QPushButton::clicked, viewer_, &PhotoViewer::actualSize);

  auto* buttons = new QHBoxLayout;
  for (QPushButton* b : {add, saveAs, remove, previous, next}) buttons->addWidget(b);
  buttons->addStretch(1);
  buttons->addWidget(fit);
  buttons->addWidget(actual);
  auto* layout = new QVBoxLayout(page);
  layout->addLayout(buttons);
  layout->addWidget(viewer_, 1);
  layout->addWidget(strip_);
  return page;
}

// ---------------------------------------------------------------------------------------------
// Pictures

void ContactEditor::addPicture() {
  // Without an openFile hook the button does nothing.
  if (!hooks_.openFile) return;
  const QString path = hooks_.openFile(
      this, QStringLiteral("添加"), QStringLiteral("图片文件 (*.bmp *.jpg *.jpeg *.png *.gif *.ico);;所有文件 (*)"));
  if (path.isEmpty()) return;
  QFile file(path);
  // A file that cannot be opened shows a warning, and no picture is added.
  if (!file.open(QIODevice::ReadOnly)) {
    MessageGateway::warn(this, S(kOpenFailedMessage));
    return;
  }
  ContactPicture picture = NewPictureEntry(path);
  picture.content = file.readAll();
  // Decoding may fail and give a null image; the picture is still added with its bytes, and the
  // strip shows an empty frame for it.
  const QImage image = QImage::fromData(picture.content);
  // record_.pictures, pictureImages_ and the strip items are appended together, so one row number
  // addresses all three; deletePicture removes from all three at the same index.
  record_.pictures << picture;
  pictureImages_ << image;
  strip_->addPicture(picture.title, image);
  // Selecting the new last row makes the viewer show the added picture.
  strip_->setCurrentRow(strip_->count() - 1);
}

void ContactEditor::deletePicture() {
  const int row = strip_->currentRow();
  if (row < 0 || row >= record_.pictures.size()) return;
  // An id of 0 means the picture was never stored, so it is only removed from the editor; for a
  // stored picture a failed delete in the service is logged and leaves everything in place.
  if (const qint64 id = record_.pictures.at(row).id; id != 0) {
    if (Status st = service_.deletePicture(id); !st) {
      qCWarning(lcContactEditor) << "picture not deleted:" << st.error();
      return;
    }
  }
  record_.pictures.removeAt(row);
  pictureImages_.removeAt(row);
  // takeItem only detaches the item from the strip, so it is deleted here.
  delete strip_->takeItem(row);
  // An empty strip clears the viewer; otherwise the same row, or the new last row, is selected.
  // For example, deleting row 2 of 3 selects row 1.
  if (strip_->count() == 0) viewer_->setPicture(QImage());
  else strip_->setCurrentRow(std::min(row, strip_->count() - 1));
}

void ContactEditor::previousPicture() {
  // At the first picture nothing happens; nextPicture below likewise stops at the last one.
  if (strip_->currentRow() > 0) strip_->setCurrentRow(strip_->currentRow() - 1);
}

void ContactEditor::nextPicture() {
  if (strip_->currentRow() + 1 < strip_->count()) strip_->setCurrentRow(strip_->currentRow() + 1);
}

void ContactEditor::savePictureAs() {
  const int row = strip_->currentRow();
  if (row < 0 || row >= record_.pictures.size() || !hooks_.saveFile) return;
  const ContactPicture& p = record_.pictures.at(row);
  // The suggested name is the file-name part of the picture's title.
  const QString target = hooks_.saveFile(this, QStringLiteral("另存为"), fileNamePart(p.title));
  if (target.isEmpty()) return;
  // An existing target is asked about first, and any answer other than Yes stops the save.
  if (QFileInfo::exists(target) &&
      MessageGateway::show({this, S(kOverwriteQuestion), MessageCaption(), MsgIcon::Question,
                            QMessageBox::Yes | QMessageBox::No}) != QMessageBox::Yes)
    return;
  // The bytes held in the record are used first; if there are none, the file at the picture's path
  // is read; if still nothing, only a warning is shown.
  QByteArray content = p.content;
  if (content.isEmpty()) {
    QFile source(p.path);
    if (source.open(QIODevice::ReadOnly)) content = source.readAll();
  }
  // Written whole and renamed into place; a device or folder under the name is refused.
  if (content.isEmpty()) {
    MessageGateway::warn(this, S(kSaveAsFailedMessage));
  } else if (Status st = WriteReplacingFile(target, content); !st) {
    // The warning includes the error text returned by WriteReplacingFile.
    MessageGateway::warn(this, S(kSaveAsFailedMessage) + u'\n' + st.error());
  }
}

}  // namespace velora::ui
