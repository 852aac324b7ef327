#pragma once
// The HTML editor's helper dialogs: table, link and date insertion, the emoticon picker, the
// template chooser of a new article and the folder chooser of "保存到...".

#include "documents/documentservice.h"
#include "documents/editorfragments.h"

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QCheckBox;
class QListWidget;
class QSpinBox;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;
class QGridLayout;
class QToolButton;

namespace velora::ui {

class TableDialog : public QDialog {
  Q_OBJECT
 public:
  explicit TableDialog(QWidget* parent = nullptr);
  QString fragment() const;

 private:
  QSpinBox* rows_;
  QSpinBox* columns_;
  QSpinBox* border_;
  QSpinBox* width_;
};

class LinkDialog : public QDialog {
  Q_OBJECT
 public:
  explicit LinkDialog(QWidget* parent = nullptr);
  QString fragment() const;  // empty when there is no address

 private:
  QLineEdit* url_;
  QLineEdit* text_;
};

class DateDialog : public QDialog {
  Q_OBJECT
 public:
  explicit DateDialog(const QDateTime& now, QWidget* parent = nullptr);
  QString text() const;

 private:
  QDateTime now_;
  QDateEdit* date_;
  QComboBox* weekday_;
  QListWidget* formats_;
  QComboBox* time_;
};

// The emoticon picker: a page of 11 × 7 cells, a 60-pixel preview under the mouse; clicking the
// preview picks the picture.
class EmoticonPicker : public QWidget {
  Q_OBJECT
 public:
  EmoticonPicker(const QString& folder, QWidget* parent = nullptr);
  void reload();
  void showPage(int page);  // 0-based
  int page() const { return page_; }
  int pageCount() const;
  QStringList files() const { return files_; }
  // The cell's picture, as a click on its preview picks it.
  void pickCell(int index);

 signals:
  void picked(const QString& path);
  void addRequested();  // "添加表情"

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void hover(int index, QWidget* cell);

  QString folder_;
  QStringList files_;
  int page_ = 0;
  int hovered_ = -1;
  QList<QToolButton*> cells_;
  QLabel* pageLabel_;
  QLabel* preview_;
};

// "选择模板".
class TemplateChooser : public QDialog {
  Q_OBJECT
 public:
  enum class Choice { Cancel, UseSelected, NoTemplate };
  TemplateChooser(const QString& thumbRoot, const QString& pageRoot, QWidget* parent = nullptr);
  Choice choice() const { return choice_; }
  QString selectedPage() const { return selected_; }  // empty when no template is selected
  bool dontAskAgain() const;
  void selectItem(int tab, int index);

 private:
  void finish(Choice choice);

  QList<docs::TemplateTab> tabs_;
  QTabWidget* tabWidget_;
  QLabel* selectedLabel_;
  QCheckBox* dontAsk_;
  QString selected_;
  Choice choice_ = Choice::Cancel;
};

// "选择": a copy of the documents tree. The chosen folder is the chosen node, its parent for an
// article, or the first node when nothing was chosen.
class FolderChooser : public QDialog {
  Q_OBJECT
 public:
  FolderChooser(const docs::DocTree& tree, QWidget* parent = nullptr);
  qint64 chosenFolder() const;
  void choose(qint64 id);

 private:
  docs::DocTree tree_;
  QTreeWidget* view_;
};

}  // namespace velora::ui
