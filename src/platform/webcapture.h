#pragma once
// The entry through which another program of the session (a browser add-in, a script,
// `velora-cli capture`) hands the running program a page address or a selected text to keep.
// The entry itself stores nothing: what it captured goes to a sink the program connects.

#include "platform/httpclient.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>

namespace velora {

inline constexpr char16_t kCaptureNotLoggedIn[] = u"请先登陆Velora！";
inline constexpr char16_t kCaptureDownloadFailed[] = u"保存失败，无法下载该网页。";
inline constexpr char16_t kCaptureNoAddress[] = u"请输入网页地址！";
inline constexpr char16_t kCaptureSaved[] = u"保存成功。";
inline constexpr char16_t kCaptureSaveFailed[] = u"保存失败。";

enum class CaptureKind { Page = 1, Text = 2 };

struct CapturedPicture {
  QString fileName;  // a bare file name, unique within the page; the page's links point at it
  QUrl source;
  QByteArray bytes;
};

struct CapturedPage {
  CaptureKind kind = CaptureKind::Page;
  QString title;
  QString url;
  // The downloaded page with the links of the pictures taken rewritten to their file names, or
  // the captured text wrapped in a minimal UTF-8 page.
  QByteArray html;
  QList<CapturedPicture> pictures;
};

struct CaptureOutcome {
  bool ok = false;
  QString message;  // what the caller is told
};

// Stores (or offers to store) a capture; runs on the UI thread.
using CaptureSink = std::function<CaptureOutcome(const CapturedPage&)>;

class WebCapture : public QObject {
  Q_OBJECT
 public:
  struct Limits {
    qint64 maxBytes = 20 * 1024 * 1024;        // page and pictures together
    std::chrono::milliseconds timeout{30000};  // the page and its pictures together
    int maxPictures = 200;
    int maxConcurrentCaptures = 4;
  };
  using Done = std::function<void(const CaptureOutcome&)>;

  explicit WebCapture(HttpClient& http, QObject* parent = nullptr);
  ~WebCapture() override;

  // Starts answering other programs; false (see error()) when the entry cannot be offered.
  virtual bool start() = 0;
  virtual void stop() = 0;
  QString error() const { return error_; }

  // Only a logged-in session takes captures; logging out also discards captures still
  // downloading, so a page never lands in the next user's data.
  void setLoggedIn(bool loggedIn);
  bool isLoggedIn() const { return loggedIn_; }

  // Without a sink every capture is answered with a save failure.
  void setSink(CaptureSink sink) { sink_ = std::move(sink); }
  void setLimits(const Limits& limits) { limits_ = limits; }
  const Limits& limits() const { return limits_; }

  // The two operations as callers see them. `done` is called exactly once, never from inside
  // the call (addUrl) or always from inside it (saveSelText).
  void addUrl(const QString& title, const QString& url, Done done);
  CaptureOutcome saveSelText(const QString& title, const QString& url, const QString& text);
  // The same download as addUrl (limits, pictures, logout), handed to `receiver` instead of the
  // sink: the program's own "网页另存为..." window fetches through it.
  void fetchPage(const QString& title, const QString& url, CaptureSink receiver, Done done);

  int capturesInFlight() const { return inFlight_; }

  // The text of a captured selection as a page of its own.
  static QByteArray WrapText(const QString& text);

 signals:
  // A caller was turned away because nobody is logged in.
  void refusedNotLoggedIn();
  void capturesInFlightChanged(int count);

 protected:
  void setError(const QString& error) { error_ = error; }

 private:
  class Job;
  void fetch(const QString& title, const QString& url, CaptureSink receiver, Done done);
  CaptureOutcome deliver(const CapturedPage& page);
  void finishJob(Job* job, const CaptureOutcome& outcome);

  HttpClient& http_;
  CaptureSink sink_;
  Limits limits_;
  QString error_;
  bool loggedIn_ = false;
  quint64 sessionGeneration_ = 0;
  int inFlight_ = 0;
  QList<Job*> jobs_;
};

}  // namespace velora
