/*
 * Builds the sticky note window and stores its text as a new memo. The save button and saveQuietly
 * both go through store, which asks the provider for the database at that moment, builds a
 * MemoService over it with the note's clock and adds the memo. On success it emits memoStored with
 * the new key, clears the text and closes, and WA_DeleteOnClose then destroys the window. The ask
 * flag decides whether the user sees questions and warnings: with it off, the service gets no
 * label-creation or warning callback.
 */
#include "ui/memos/stickynote.h"

#include "labels/labels.h"
#include "memos/memoservice.h"
#include "ui/widgets/labelpicker.h"
#include "ui/widgets/messagegateway.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

namespace velora::ui {

namespace {
// Turns u"..." literals into QString; used for the captions and for the service's question text.
QString S(const char16_t* s) { return QString::fromUtf16(s); }
const QString kLabelHint = QStringLiteral("不同标签以空格分割");
}  // namespace

// Qt::Tool with WindowStaysOnTopHint keeps the note a small floating window above other windows.
StickyNote::StickyNote(DatabaseProvider database, Clock clock, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint), database_(std::move(database)), clock_(std::move(clock)) {
  setObjectName(QStringLiteral("frmnote"));
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(S(u"新便笺"));
  auto* layout = new QVBoxLayout(this);
  auto* labelRow = new QHBoxLayout;
  labels_ = new QLineEdit(this);
  labels_->setObjectName(QStringLiteral("labels"));
  labels_->setToolTip(kLabelHint);
  labels_->setPlaceholderText(kLabelHint);
  labelButton_ = new QPushButton(S(u"标签"), this);
  labelRow->addWidget(labels_, 1);
  labelRow->addWidget(labelButton_);
  layout->addLayout(labelRow);
  memo_ = new QTextEdit(this);
  memo_->setObjectName(QStringLiteral("memo"));
  // Plain text only, so what toPlainText stores is exactly what was typed.
  memo_->setAcceptRichText(false);
  layout->addWidget(memo_, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  saveButton_ = new QPushButton(S(u"保存"), this);
  cancelButton_ = new QPushButton(S(u"取消"), this);
  buttons->addWidget(saveButton_);
  buttons->addWidget(cancelButton_);
  layout->addLayout(buttons);
  resize(280, 240);

  connect(labelButton_, &QPushButton::clicked, this, &StickyNote::pickLabels);
  connect(saveButton_, &QPushButton::clicked, this, [this] { save(); });
  connect(cancelButton_, &QPushButton::clicked, this, &QWidget::close);
}

// Whitespace-only text counts as empty: "  \n" trims to nothing, so hasText is false.
bool StickyNote::hasText() const { return !memo_->toPlainText().trimmed().isEmpty(); }

void StickyNote::pickLabels() {
  // The database is fetched on each use rather than held; with no database the button does
  // nothing.
  db::Database* db = database_ ? database_() : nullptr;
  if (!db) return;
  // The box text is replaced only when the picker yields a result; otherwise the typed labels
  // stay.
  if (const auto picked = LabelPicker(this, *db, LabelSet::Memos, labels_->text())) labels_->setText(*picked);
}

bool StickyNote::save() { return store(true); }

// hasText short-circuits here, so the empty-text question in store is never shown on the quiet
// path.
bool StickyNote::saveQuietly() { return hasText() && store(false); }

bool StickyNote::store(bool ask) {
  db::Database* db = database_ ? database_() : nullptr;
  if (!db) return false;
  if (!hasText()) {
    // Nothing worth a memo: offer to go on writing rather than store an empty one.
    switch (MessageGateway::show({this, S(memos::kEmptyMemoQuestion), QStringLiteral("Velora"), MsgIcon::Question,
                                  QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel})) {
      // Yes keeps the window open to go on writing, No discards the note by closing it, and Cancel
      // leaves everything as it was; all three return false.
      case QMessageBox::Yes: memo_->setFocus(); break;
      case QMessageBox::No: close(); break;
      default: break;
    }
    return false;
  }
  const QString labels = labels_->text();
  // Label lengths are checked before anything is stored; on the quiet path a failure returns false
  // with no message.
  if (Status lengths = CheckLabelLengths(LabelSet::Memos, labels); !lengths) {
    if (ask) MessageGateway::warn(this, lengths.error());
    return false;
  }
  // Left empty when ask is false, so the service receives no callbacks.
  AskCreateLabel askCreate;
  LabelWarning warn;
  if (ask) {
    askCreate = [this](const QString& name) {
      switch (MessageGateway::show({this, LabelNotFoundQuestion(name), QStringLiteral("Velora"), MsgIcon::Question,
                                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel})) {
        case QMessageBox::Yes: return CreateLabelAnswer::Yes;
        case QMessageBox::No: return CreateLabelAnswer::No;
        default: return CreateLabelAnswer::Cancel;
      }
    };
    warn = [this](const QString& message) { MessageGateway::warn(this, message); };
  }
  // A service built for this one store over the current database; nothing is kept between saves.
  memos::MemoService service(*db, clock_);
  // The text as typed: a note keeps its own layout.
  auto saved = service.add(memo_->toPlainText(), labels, askCreate, warn);
  // A failed add is only logged; the window stays open with its text.
  if (!saved) {
    qWarning("sticky note not stored: %s", qPrintable(saved.error()));
    return false;
  }
  // Emitted before the text is cleared and the window closed, so listeners get the key while the
  // note still exists.
  emit memoStored(saved->key);
  memo_->clear();
  close();
  return true;
}

}  // namespace velora::ui
