#pragma once
// Sounds through QtMultimedia. The player is made on the first play, so a program that never
// plays a sound never loads the media backend.

#include "platform/sound.h"

#include <memory>

class QAudioOutput;
class QMediaPlayer;

namespace velora {

class MediaSoundPlayer : public SoundPlayer {
  Q_OBJECT
 public:
  explicit MediaSoundPlayer(QObject* parent = nullptr);
  ~MediaSoundPlayer() override;

  bool play(const QString& path) override;
  void stop() override;

 private:
  bool ensurePlayer();

  QMediaPlayer* player_ = nullptr;  // children of this object
  QAudioOutput* output_ = nullptr;
};

}  // namespace velora
