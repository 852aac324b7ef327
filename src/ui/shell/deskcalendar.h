#pragma once
// What the shell asks of the desk calendar ("台历"). The calendar part of the program supplies it;
// until then there is none, and every action that needs it does nothing.

#include <QString>

class QWidget;

namespace velora::ui {

class DeskCalendar {
 public:
  virtual ~DeskCalendar() = default;
  // The window, or nullptr while it was never created.
  virtual QWidget* window() const = 0;
  // The window, created when missing.
  virtual QWidget* ensureWindow() = 0;
  virtual void refresh() = 0;
  // Loads a skin file (AppDir/res/skins/myskin<n>.uskn).
  virtual void applySkin(const QString& skinFile) = 0;
};

}  // namespace velora::ui
