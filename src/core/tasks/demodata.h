#pragma once
// Demonstration data: a realistic task forest generated into a user's database, so the program can
// be tried at scale and benchmarks share one data set. The same seed and the same `now` give the
// same rows. Contacts come from their own generator beside the tasks'.

#include "common/result.h"

#include <QDateTime>

namespace velora::db {
class Database;
}

namespace velora::tasks {

inline constexpr int kMaxDemoTasks = 1000000;

struct DemoTaskOptions {
  int tasks = 1000;    // 1 … kMaxDemoTasks
  quint64 seed = 1;
  QDateTime now;       // dates spread around it; invalid: the current time
};

struct DemoTaskOutcome {
  int tasks = 0;
  int topLevel = 0;
  int scheduleRows = 0;
  int repeating = 0;
  int reminders = 0;
  int labelLinks = 0;
};

inline constexpr int kMaxDemoContacts = 100000;

struct DemoContactOptions {
  int contacts = 200;  // 1 … kMaxDemoContacts
  // Groups in all: the four top-level groups, and above four the rest as their sub-groups (a user
  // with 10,000 contacts keeps about 200).
  int groups = 4;
  quint64 seed = 1;
  QDateTime now;       // dates spread around it; invalid: the current time
};

struct DemoContactOutcome {
  int contacts = 0;
  int groups = 0;          // groups made (existing ones of the same name are reused)
  int birthdays = 0;
  int lunarBirthdays = 0;  // of those, lunar
  int anniversaries = 0;
  int reminderRules = 0;
  int appointments = 0;    // usertable rows of the reminder rules
  int activities = 0;      // useraction rows ("活动")
  int pictures = 0;        // userpic rows
};

// The number of groups a demo of `contacts` contacts gets: one per 50, at least the four.
int DemoContactGroups(int contacts);

// Adds contacts under a few groups, as the contact editor saves them (plain, with pinyin
// initials), with solar and lunar birthdays, wedding anniversaries, activities, a photo for a few,
// and reminder rules whose appointments are written as the reminder settings write them, in one
// transaction.
Result<DemoContactOutcome> GenerateDemoContacts(db::Database& db, const DemoContactOptions& options);

// Adds a forest of three levels (tasks, sub-tasks, their sub-tasks) after the user's own tasks,
// with labels, priorities, progress, dates, repetitions with their schedule rows and reminders,
// written as the task editor's save writes them, in one transaction.
Result<DemoTaskOutcome> GenerateDemoTasks(db::Database& db, const DemoTaskOptions& options);

}  // namespace velora::tasks
