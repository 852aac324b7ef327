/*
 * Plays one sound file at a time through a QMediaPlayer that is created on first use. The player's
 * end-of-media and error signals are passed on as finished() and failed(), and each new play()
 * stops the current sound first.
 */
#include "platform/linux/mediasoundplayer.h"

#include <QAudioOutput>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMediaPlayer>
#include <QUrl>

namespace velora {

Q_LOGGING_CATEGORY(lcSound, "velora.sound")

MediaSoundPlayer::MediaSoundPlayer(QObject* parent) : SoundPlayer(parent) {}

MediaSoundPlayer::~MediaSoundPlayer() = default;

// Builds the player and the audio output once, both parented to this object; later calls only
// report whether a media backend is available.
bool MediaSoundPlayer::ensurePlayer() {
  if (player_) return player_->isAvailable();
  player_ = new QMediaPlayer(this);
  output_ = new QAudioOutput(this);
  player_->setAudioOutput(output_);
  connect(player_, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
    if (status == QMediaPlayer::EndOfMedia) emit finished();
  });
  connect(player_, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error, const QString& text) {
    qCWarning(lcSound) << "cannot play" << player_->source() << text;
    emit failed(text);
  });
  if (!player_->isAvailable()) qCWarning(lcSound) << "no media backend: sounds are off";
  return player_->isAvailable();
}

bool MediaSoundPlayer::play(const QString& path) {
  const QFileInfo info(path);
  // A path that is empty, missing, not a file or not readable fails before any player is made.
  if (path.isEmpty() || !info.isFile() || !info.isReadable()) return false;
  if (!ensurePlayer()) return false;
  player_->stop();
  player_->setLoops(1);
  player_->setSource(QUrl::fromLocalFile(info.absoluteFilePath()));
  player_->play();
  // True means playback started without an immediate error; errors found later arrive through
  // failed().
  return player_->error() == QMediaPlayer::NoError;
}

void MediaSoundPlayer::stop() {
  if (player_) player_->stop();
}

}  // namespace velora
