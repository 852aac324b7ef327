#pragma once
// Pictures of the task view, drawn by the program: the toolbar buttons, the marks at the right edge
// of a task row and its date badge.

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

class QPainter;
class QRect;

namespace velora::ui {

enum class TaskTool { NewTask, NewSubTask, Save, Delete, Search, News, Downloads, Media, Safe, Shutdown, Privacy };
QIcon TaskToolIcon(TaskTool tool);

enum class TaskMark { Note, Attachment, Repeat, Reminder };
// 16 × 16 pictures; the priority mark has one picture per priority 0–3 (none for others).
QPixmap TaskMarkPixmap(TaskMark mark);
QPixmap PriorityMarkPixmap(int priority);

// The date badge: −1 earlier than today, 0 today, 1 later.
struct BadgeColours {
  QColor background;
  QColor text;
};
BadgeColours DateBadgeColours(int state);

}  // namespace velora::ui
