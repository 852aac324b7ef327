#pragma once
// What the parts of TaskService (taskservice.cpp, tasktree, taskviews, taskmoves, taskeditorio)
// share; no other file includes it.

#include "storage/database.h"
#include "tasks/taskservice.h"

#include <QDateTime>
#include <QString>
#include <QVariant>
#include <algorithm>

namespace velora::tasks {

namespace {

using db::Params;

inline QString kTaskMissing() { return QStringLiteral("任务不存在"); }

inline QDateTime readDateTime(const QVariant& value) {
  return value.isNull() ? QDateTime() : db::parseDateTime(value.toString());
}

inline QString lastPathPart(const QString& path) {
  const qsizetype cut = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
  return path.mid(cut + 1);
}

}  // namespace

}  // namespace velora::tasks
