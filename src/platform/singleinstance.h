#pragma once
// One running copy of the program per user session.

#include <QObject>
#include <QString>

namespace velora {

// What a second start shows before it ends (the UI shows the box; this layer only detects).
inline constexpr char16_t kAlreadyRunningText[] = u"程序已经运行...";
inline constexpr char16_t kAlreadyRunningCaption[] = u"提示";

class SingleInstance : public QObject {
  Q_OBJECT
 public:
  enum class Outcome {
    First,           // this process holds the lock until release() or destruction
    AlreadyRunning,  // another copy runs in this session: show the message and end
    Unchecked,       // the lock could not be taken for another reason: the start goes on
  };

  using QObject::QObject;
  ~SingleInstance() override = default;

  virtual Outcome acquire() = 0;
  virtual void release() = 0;

 signals:
  // A later start found this copy running (the first copy is not brought forward).
  void anotherStartDetected();
};

}  // namespace velora
