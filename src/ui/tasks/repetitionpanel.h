#pragma once
// The repetition page: "重复方式" (每天 / 每周 / 每月 / 每年 with the panel of the chosen kind) and
// "重复范围" (start date, then an end after a count or at a date). Every change is run through
// the core's ReconcileRepeatRange at once, so the count and the end date always agree with the
// rule; the page shows the reconciled rule and hands it out. The task editor and the contact
// reminder settings both use it; their own "重复任务" / "提醒" box shows or hides it.

#include "tasks/repetition.h"

#include <QWidget>
#include <array>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QRadioButton;
class QSpinBox;
class QStackedWidget;

namespace velora::ui {

class RepetitionPanel : public QWidget {
  Q_OBJECT
 public:
  explicit RepetitionPanel(QWidget* parent = nullptr);

  // The rule as the page shows it (always reconciled). The kind is one of daily … yearly; a rule
  // given with no kind shows "每天".
  tasks::RepeatRule rule() const { return rule_; }
  void setRule(const tasks::RepeatRule& rule);

  // The controls, for the owner's layout and for tests.
  QRadioButton* kindButton(int kind) const;  // kRepeatDaily … kRepeatYearly
  QSpinBox* dailyInterval() const { return dailyInterval_; }
  QSpinBox* weeklyInterval() const { return weeklyInterval_; }
  QCheckBox* weekdayBox(int dayOfWeek) const { return weekdays_[size_t(dayOfWeek - 1)]; }  // 1 = 星期一
  QRadioButton* monthlyOnDay() const { return monthlyOnDay_; }
  QRadioButton* monthlyLastDay() const { return monthlyLastDay_; }
  QSpinBox* monthlyDay() const { return monthlyDay_; }
  QSpinBox* monthlyInterval() const { return monthlyInterval_; }
  QComboBox* yearlyMonth() const { return yearlyMonth_; }
  QRadioButton* yearlyOnDay() const { return yearlyOnDay_; }
  QRadioButton* yearlyLastDay() const { return yearlyLastDay_; }
  QSpinBox* yearlyDay() const { return yearlyDay_; }
  QDateEdit* startDate() const { return start_; }
  QRadioButton* byCount() const { return byCount_; }
  QSpinBox* count() const { return count_; }
  QRadioButton* byEndDate() const { return byEndDate_; }
  QDateEdit* endDate() const { return end_; }
  QGroupBox* kindGroup() const { return kindGroup_; }
  QGroupBox* rangeGroup() const { return rangeGroup_; }

 signals:
  void ruleChanged(const velora::tasks::RepeatRule& rule);

 private:
  QWidget* buildDaily();
  QWidget* buildWeekly();
  QWidget* buildMonthly();
  QWidget* buildYearly();
  tasks::RepeatRule readControls() const;
  void showRule();
  void controlsChanged();

  tasks::RepeatRule rule_;
  bool updating_ = false;

  QGroupBox* kindGroup_ = nullptr;
  QGroupBox* rangeGroup_ = nullptr;
  QButtonGroup* kinds_ = nullptr;
  QStackedWidget* panels_ = nullptr;
  QSpinBox* dailyInterval_ = nullptr;
  QSpinBox* weeklyInterval_ = nullptr;
  std::array<QCheckBox*, 7> weekdays_{};
  QRadioButton* monthlyOnDay_ = nullptr;
  QRadioButton* monthlyLastDay_ = nullptr;
  QSpinBox* monthlyDay_ = nullptr;
  QSpinBox* monthlyInterval_ = nullptr;
  QComboBox* yearlyMonth_ = nullptr;
  QRadioButton* yearlyOnDay_ = nullptr;
  QRadioButton* yearlyLastDay_ = nullptr;
  QSpinBox* yearlyDay_ = nullptr;
  QDateEdit* start_ = nullptr;
  QRadioButton* byCount_ = nullptr;
  QSpinBox* count_ = nullptr;
  QRadioButton* byEndDate_ = nullptr;
  QDateEdit* end_ = nullptr;
};

// The twelve month names of the yearly month list, 一月 … 十二月.
QStringList MonthNames();

}  // namespace velora::ui

Q_DECLARE_METATYPE(velora::tasks::RepeatRule)
