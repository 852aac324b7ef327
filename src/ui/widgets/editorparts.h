#pragma once

#include <QListWidget>
#include <QString>
#include <QStringList>

#include <utility>

#include "labels/labels.h"

class QTreeWidget;

namespace velora::ui {

// Pieces the contact and task editors share.

// The caption of the editors' message boxes.
inline QString MessageCaption() { return QStringLiteral("Velora"); }

// Takes over each of the named hooks that `given` sets; the others keep what they were.
template <typename Hooks, typename... Hook>
void KeepGivenHooks(Hooks& mine, const Hooks& given, Hook Hooks::*... hooks) {
  ((given.*hooks ? void(mine.*hooks = given.*hooks) : void()), ...);
}

// A save that meets a label not yet known asks whether to create it (是, 否, 取消).
AskCreateLabel AskCreateLabelIn(QWidget* owner);
// The label warnings of a save, as warning boxes over `owner`.
LabelWarning WarnLabelsIn(QWidget* owner);

// A new widget of type W (made from `args`) with its object name.
template <typename W, typename... Args>
W* Named(const char* name, Args&&... args) {
  auto* w = new W(std::forward<Args>(args)...);
  w->setObjectName(QLatin1String(name));
  return w;
}

// A tree of rows (activities, attachments): columns under `headers`, no branches, its own menu.
void MakeEntryTree(QTreeWidget* tree, const QString& name, const QStringList& headers);

// People listed `columns` to a row, wrapping, the cells sharing the width.
class ColumnList : public QListWidget {
 public:
  // `padding` is added to the font's height for a row.
  ColumnList(int columns, int padding, QWidget* parent);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  int columns_;
  int padding_;
};

}  // namespace velora::ui
