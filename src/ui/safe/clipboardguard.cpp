/*
 * Copies a secret to the clipboard and later clears it, but only if the clipboard text still
 * hashes to what was copied. Each copy bumps generation_ and schedules a check after kClearAfter;
 * the check runs only when no later copy or clearNow has bumped the counter since, and the
 * QPointer drops it if the guard is gone. digest_ holds the SHA-256 of the last copy and is
 * emptied by every clear, so holdsSecret stays false until the next copy.
 */
#include "ui/safe/clipboardguard.h"

#include <QClipboard>
#include <QCryptographicHash>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>
#include <QTimer>

namespace velora::ui {

namespace {

QByteArray digestOf(const QString& text) { return QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256); }

}  // namespace

ClipboardGuard::ClipboardGuard(Schedule schedule, QObject* parent) : QObject(parent), schedule_(std::move(schedule)) {
  // The default schedule uses QTimer::singleShot with this guard as context, so pending timers are
  // dropped when the guard is destroyed.
  if (!schedule_)
    schedule_ = [this](std::chrono::milliseconds delay, std::function<void()> action) {
      QTimer::singleShot(delay, this, std::move(action));
    };
}

ClipboardGuard::~ClipboardGuard() = default;

void ClipboardGuard::copy(const QString& secret) {
  auto* data = new QMimeData;
  data->setText(secret);
  // Clipboard managers that know this hint keep the text out of their history.
  data->setData(QStringLiteral("x-kde-passwordManagerHint"), QByteArrayLiteral("secret"));
  QGuiApplication::clipboard()->setMimeData(data);
  digest_ = digestOf(secret);
  const quint64 generation = ++generation_;
  QPointer<ClipboardGuard> self(this);
  schedule_(kClearAfter, [self, generation] {
    // A later copy has its own timer; this one is stale.
    if (self && self->generation_ == generation) self->clearIfUnchanged();
  });
}

bool ClipboardGuard::holdsSecret() const {
  return !digest_.isEmpty() && digestOf(QGuiApplication::clipboard()->text()) == digest_;
}

void ClipboardGuard::clearNow() {
  ++generation_;
  clearIfUnchanged();
}

void ClipboardGuard::clearIfUnchanged() {
  if (holdsSecret()) QGuiApplication::clipboard()->clear();
  digest_.clear();
}

}  // namespace velora::ui
