#pragma once
// Playing a reminder sound (.wav, .mid, .avi …) once.

#include <QObject>
#include <QString>

namespace velora {

class SoundPlayer : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  ~SoundPlayer() override = default;

  // Starts playing the file once, replacing whatever plays now. False when the file is missing
  // or nothing can play sound here; errors found while playing arrive as failed().
  virtual bool play(const QString& path) = 0;
  virtual void stop() = 0;

 signals:
  void finished();
  void failed(const QString& message);
};

}  // namespace velora
