/*
 * Keeps a web page or a captured text as a new article in a chosen folder. showCapture fills the
 * title and address boxes, rebuilds the folder tree from the stored document tree, and selects the
 * root. save checks the choices, then either stores the page already held or fetches the address
 * through the capture entry and stores the result when the fetch completes. finishSave writes the
 * article through StoreCapture, announces it on the host and on this window, and closes the
 * window, which deletes itself on close.
 */
#include "ui/documents/savepagewindow.h"

#include "documents/documentservice.h"
#include "ui/documents/documenthost.h"
#include "ui/shell/capturestore.h"
#include "ui/widgets/messagegateway.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <memory>

namespace velora::ui {

namespace {
// Item data roles: the node id used by chooseNode, and the folder id a save into this node uses.
constexpr int kIdRole = Qt::UserRole;
constexpr int kFolderRole = Qt::UserRole + 1;  // the folder a new article under this node goes into
const char16_t kChoosePath[] = u"请选择保存路径！";
}  // namespace

SavePageWindow::SavePageWindow(DocumentHost& host, WebCapture* fetcher, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint), host_(host), fetcher_(fetcher) {
  setWindowTitle(QStringLiteral("网页另存为..."));
  setAttribute(Qt::WA_DeleteOnClose);
  title_ = new QLineEdit(this);
  title_->setMaxLength(200);
  address_ = new QLineEdit(this);
  tree_ = new QTreeWidget(this);
  tree_->setHeaderHidden(true);
  save_ = new QPushButton(QStringLiteral("保存..."), this);
  auto* form = new QGridLayout;
  form->addWidget(new QLabel(QStringLiteral("标题："), this), 0, 0);
  form->addWidget(title_, 0, 1);
  form->addWidget(new QLabel(QStringLiteral("地址："), this), 1, 0);
  form->addWidget(address_, 1, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(save_);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(new QLabel(QStringLiteral("请选择保存地址："), this));
  layout->addWidget(tree_, 1);
  layout->addLayout(buttons);
  resize(420, 460);
  connect(save_, &QPushButton::clicked, this, &SavePageWindow::save);
}

void SavePageWindow::showCapture(CaptureKind mode, const QString& title, const QString& address,
                                 std::optional<CapturedPage> page) {
  mode_ = mode;
  page_ = std::move(page);
  // The address the held page came from. save reuses the page only while the address box still
  // shows it.
  fetchedAddress_ = page_ ? address : QString();
  title_->setText(title);
  address_->setText(address);
  // A captured text is kept as it came; its address is only a note.
  address_->setReadOnly(mode == CaptureKind::Text);
  buildTree();
  // Id 0 is the root, so the tree always opens with the root selected.
  chooseNode(0);
  show();
  raise();
  activateWindow();
}

void SavePageWindow::buildTree() {
  tree_->clear();
  auto* root = new QTreeWidgetItem(tree_, {QStringLiteral("资料")});
  // The root is id 0 and saves into folder 0.
  root->setData(0, kIdRole, qint64(0));
  root->setData(0, kFolderRole, qint64(0));
  root->setIcon(0, style()->standardIcon(QStyle::SP_DirIcon));
  const Result<docs::DocTree> tree = host_.documents().loadTree();
  // A failed load leaves the tree with only the root.
  if (tree) {
    QHash<qint64, QTreeWidgetItem*> items{{0, root}};
    // Parents come before children in the tree's order: walk it level by level from the root.
    QList<qint64> queue{0};
    while (!queue.isEmpty()) {
      const qint64 parent = queue.takeFirst();
      // children maps a parent id to its child ids. Walking breadth-first means items already
      // holds the parent's item.
      for (qint64 id : tree->children.value(parent)) {
        const docs::DocNode* n = tree->node(id);
        // An id with no node is skipped, and its children are never queued, so that whole subtree
        // is left out.
        if (!n) continue;
        auto* item = new QTreeWidgetItem(items.value(parent, root), {n->title});
        const bool folder = n->kind == docs::NodeKind::Folder;
        item->setData(0, kIdRole, n->id);
        // An article is a place too: its new sibling goes into the article's folder.
        item->setData(0, kFolderRole, folder ? n->id : parent);
        item->setIcon(0, style()->standardIcon(folder ? QStyle::SP_DirIcon : QStyle::SP_FileIcon));
        items.insert(id, item);
        queue.append(id);
      }
    }
  }
  root->setExpanded(true);
}

void SavePageWindow::chooseNode(qint64 id) {
  // A linear walk over every item; the first one with a matching id becomes current. If none
  // matches, the selection is left unchanged.
  for (QTreeWidgetItemIterator it(tree_); *it; ++it)
    if ((*it)->data(0, kIdRole).toLongLong() == id) {
      tree_->setCurrentItem(*it);
      return;
    }
}

qint64 SavePageWindow::chosenFolder() const {
  const QTreeWidgetItem* item = tree_->currentItem();
  // Returns -1 when nothing is selected; finishSave turns a negative folder into 0, the root.
  return item ? item->data(0, kFolderRole).toLongLong() : -1;
}

void SavePageWindow::setBusy(bool busy) {
  busy_ = busy;
  save_->setEnabled(!busy);
  save_->setText(busy ? QStringLiteral("正在保存...") : QStringLiteral("保存..."));
}

void SavePageWindow::save() {
  // A fetch is already running, so a second click must not start another.
  if (busy_) return;
  if (!tree_->currentItem()) {
    MessageGateway::warn(this, QString::fromUtf16(kChoosePath));
    return;
  }
  if (title_->text().trimmed().isEmpty()) {
    MessageGateway::warn(this, QString::fromUtf16(docs::kEnterTitle));
    return;
  }
  // A text is never fetched: the held page, or an empty one when none came, is stored as it is.
  if (mode_ == CaptureKind::Text) {
    finishSave(page_.value_or(CapturedPage{}));
    return;
  }
  const QString address = address_->text().trimmed();
  if (address.isEmpty()) {
    MessageGateway::warn(this, QString::fromUtf16(kCaptureNoAddress));
    return;
  }
  // The address still matches the one the held page came from, ignoring surrounding spaces, so no
  // fetch is needed.
  if (page_ && address == fetchedAddress_.trimmed()) {
    finishSave(*page_);
    return;
  }
  if (!fetcher_) {
    MessageGateway::warn(this, QString::fromUtf16(kCaptureDownloadFailed));
    return;
  }
  setBusy(true);
  // Shared so that the page delivered to the first callback is still there for the completion
  // callback.
  auto fetched = std::make_shared<std::optional<CapturedPage>>();
  // The window may be closed and deleted before the fetch completes. The QPointer lets the
  // completion callback notice this.
  QPointer<SavePageWindow> self(this);
  fetcher_->fetchPage(
      title_->text(), address,
      [fetched](const CapturedPage& page) {
        *fetched = page;
        // Each delivered page overwrites the one before it.
        return CaptureOutcome{true, {}};
      },
      [self, fetched, address](const CaptureOutcome& outcome) {
        if (!self) return;
        if (!outcome.ok || !fetched->has_value()) {
          // Logged out meanwhile, or the page could not be read: say so and let the user retry.
          MessageGateway::warn(self, outcome.message.isEmpty() ? QString::fromUtf16(kCaptureDownloadFailed)
                                                               : outcome.message);
          self->setBusy(false);
          return;
        }
        // Keeping the fetched page and its address lets a retry after a failed store skip the
        // fetch.
        self->page_ = **fetched;
        self->fetchedAddress_ = address;
        self->finishSave(**fetched);
      });
}

void SavePageWindow::finishSave(const CapturedPage& downloaded) {
  // A copy, so that the kind, the title and the trimmed address from the boxes replace what the
  // capture carried.
  CapturedPage page = downloaded;
  page.kind = mode_;
  page.title = title_->text();
  page.url = address_->text().trimmed();
  const qint64 folder = chosenFolder();
  qint64 id = -1;
  // StoreCapture writes the new article's id into `id`. A negative folder, meaning nothing
  // selected, saves into the root.
  const CaptureOutcome outcome = StoreCapture(host_.db(), host_.paths(), page, folder < 0 ? 0 : folder, &id);
  if (!outcome.ok) {
    MessageGateway::warn(this, outcome.message);
    setBusy(false);
    return;
  }
  MessageGateway::warn(this, QString::fromUtf16(kCaptureSaved));
  // The host's listeners hear of the article before this window's own stored signal. close then
  // deletes the window, since WA_DeleteOnClose is set.
  emit host_.documentStored(id, folder < 0 ? 0 : folder, page.title.trimmed(), true, false);
  emit stored(id, folder < 0 ? 0 : folder);
  close();
}

}  // namespace velora::ui
