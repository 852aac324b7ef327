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

enum class TaskMark { Note, Attachment, Repeat, Reminder, Birthday, Anniversary, Festival, Appointment };
// 16 × 16 pictures; the priority mark has one picture per priority 0–3 (none for others).
QPixmap TaskMarkPixmap(TaskMark mark);
QPixmap PriorityMarkPixmap(int priority);
// The task image list by index, as the schedule names its marks: 0 task, 1 reminder, 2 3 4 7 the
// priorities 0–3, 5 repeating, 6 attachments, 8 birthday, 9 wedding anniversary, 10 festival,
// 11 contact appointment. Empty for any other index.
QPixmap TaskImagePixmap(int index);

// The date badge: −1 earlier than today, 0 today, 1 later.
struct BadgeColours {
  QColor background;
  QColor text;
};
BadgeColours DateBadgeColours(int state);

}  // namespace velora::ui
