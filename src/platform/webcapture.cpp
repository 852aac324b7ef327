/*
 * Downloads a page and its pictures for a capture and hands the result to a sink. fetch() checks
 * the login, the address and the number of jobs running, then creates a Job owned by this object.
 * The Job fetches the page, then each distinct picture under one shared deadline and byte budget.
 * It rewrites the page's img src values to local file names and delivers the result. Each job ends
 * through finishJob(), which removes it from jobs_, cancels its transfers and calls done only
 * once. A logout bumps sessionGeneration_, so late results answer as not logged in. saveSelText()
 * downloads nothing and delivers wrapped text at once.
 */
#include "platform/webcapture.h"

#include <QDeadlineTimer>
#include <QHash>
#include <QLoggingCategory>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <QTimer>
#include <algorithm>
#include <utility>

namespace velora {

Q_LOGGING_CATEGORY(lcCapture, "velora.capture", QtInfoMsg)

namespace {

// Only http and https with a non-empty host pass; data:, file:, mailto: and hostless forms fail.
bool IsWebUrl(const QUrl& url) {
  const QString scheme = url.scheme().toLower();
  return url.isValid() && !url.host().isEmpty() && (scheme == u"http" || scheme == u"https");
}

// Only the ampersand entity is undone, so "a.png?x=1&amp;y=2" becomes "a.png?x=1&y=2"; any other
// entity stays as written.
QString DecodeAttribute(QString value) {
  value = value.trimmed();
  value.replace(QStringLiteral("&amp;"), QStringLiteral("&"), Qt::CaseInsensitive);
  value.replace(QStringLiteral("&#38;"), QStringLiteral("&"));
  return value;
}

// A bare, harmless file name for a picture: no folders, no "..", no characters a later
// extraction could read as a path.
QString PictureFileName(const QUrl& url, QSet<QString>& taken) {
  // Every character outside ASCII letters, digits, '.', '_' and '-' becomes '_', so "a b.png"
  // gives "a_b.png" and a slash can never survive.
  QString name = url.fileName();
  for (QChar& c : name) {
    const char16_t u = c.unicode();
    const bool plain = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '.' ||
                       u == '_' || u == '-';
    if (!plain) c = u'_';
  }
  while (name.startsWith(u'.')) name.remove(0, 1);
  if (name.isEmpty()) name = QStringLiteral("picture");
  QString stem = name;
  QString ext;
  // The name is split at its last dot, so "photo.large.jpg" gives stem "photo.large" and ext
  // ".jpg"; a name without a dot keeps an empty ext.
  const qsizetype dot = name.lastIndexOf(u'.');
  if (dot > 0) {
    stem = name.left(dot);
    ext = name.mid(dot);
  }
  stem.truncate(60);
  ext.truncate(10);
  QString candidate = stem + ext;
  // Names are unique regardless of case. With "a.png" taken, "A.png" becomes "A_1.png"; a third
  // "a.png" skips "a_1.png" and becomes "a_2.png".
  for (int n = 1; taken.contains(candidate.toLower()); ++n) candidate = stem + u'_' + QString::number(n) + ext;
  taken.insert(candidate.toLower());
  return candidate;
}

// One src value found in the page; start and length index the original bytes so complete() can
// splice a file name in place.
struct PictureRef {
  qsizetype start = 0;   // byte offset of the attribute's value in the page
  qsizetype length = 0;
  QUrl url;
};

// The <img src> values of a page that name web pictures, with where they stand in its bytes.
// Attributes are ASCII, so reading the bytes as Latin-1 keeps offsets and any charset intact.
QList<PictureRef> FindPictures(const QByteArray& html, const QUrl& pageUrl) {
  // Latin-1 maps each byte to exactly one QChar, so capturedStart in text equals the byte offset
  // in html.
  const QString text = QString::fromLatin1(html);
  QUrl base = pageUrl;
  static const QRegularExpression baseTag(
      QStringLiteral(R"re(<base\b[^>]*?\bhref\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s>"']+)))re"),
      QRegularExpression::CaseInsensitiveOption);
  // Only the first <base href> counts, and only when it resolves to a web address; otherwise
  // relative sources resolve against the page's own URL.
  const QRegularExpressionMatch b = baseTag.match(text);
  if (b.hasMatch()) {
    QString href;
    // The groups are the double-quoted, single-quoted and bare forms of the value; the first
    // non-empty one is taken.
    for (int g = 1; g <= 3 && href.isEmpty(); ++g) href = b.captured(g);
    // The Latin-1 characters are turned back into bytes and read as UTF-8, so a non-ASCII path in
    // a UTF-8 page resolves to the right characters.
    const QUrl resolved = pageUrl.resolved(QUrl(DecodeAttribute(QString::fromUtf8(href.toLatin1()))));
    if (IsWebUrl(resolved)) base = resolved;
  }
  static const QRegularExpression imgSrc(
      QStringLiteral(R"re(<img\b[^>]*?\bsrc\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s>"']+)))re"),
      QRegularExpression::CaseInsensitiveOption);
  QList<PictureRef> refs;
  for (QRegularExpressionMatchIterator it = imgSrc.globalMatch(text); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    // Finds which alternative matched; capturedStart is -1 for the groups that did not take part.
    int group = 1;
    while (group <= 3 && m.capturedStart(group) < 0) ++group;
    if (group > 3) continue;
    const QString raw = QString::fromUtf8(m.captured(group).toLatin1());
    const QUrl url = base.resolved(QUrl(DecodeAttribute(raw)));
    // data: pictures already read offline; file: and every other scheme are never fetched.
    if (!IsWebUrl(url)) continue;
    // The fragment is dropped, so "a.png#x" and "a.png" share one download and one file name.
    refs.append({m.capturedStart(group), m.capturedLength(group), url.adjusted(QUrl::RemoveFragment)});
  }
  return refs;
}

}  // namespace

// One addurl: the page, then its pictures, within one deadline and one byte budget.
class WebCapture::Job : public QObject {
 public:
  // The generation and the deadline are fixed when the job is created, so the page and all of its
  // pictures count down on one clock.
  Job(WebCapture& owner, CapturedPage page, QUrl url, Done done, CaptureSink receiver = {})
      : QObject(&owner), owner_(owner), page_(std::move(page)), url_(std::move(url)), done_(std::move(done)),
        receiver_(std::move(receiver)), generation_(owner.sessionGeneration_), deadline_(owner.limits_.timeout) {}

  quint64 generation() const { return generation_; }
  // Leaves done_ empty, so whoever takes it is the only one able to answer the caller.
  Done takeDone() { return std::exchange(done_, nullptr); }

  void begin() {
    deadlineTimer_.setSingleShot(true);
    connect(&deadlineTimer_, &QTimer::timeout, this, [this] { onDeadline(); });
    deadlineTimer_.start(owner_.limits_.timeout);
    // The page request itself is also bounded by the full timeout and by maxBytes.
    HttpReply* reply = owner_.http_.get(url_, owner_.limits_.timeout, owner_.limits_.maxBytes);
    replies_.append(reply);
    connect(reply, &HttpReply::finished, this, [this](const QByteArray& body) { onPage(body); });
    connect(reply, &HttpReply::failed, this, [this](const QString& message) {
      qCInfo(lcCapture) << "page not downloaded:" << message;
      owner_.finishJob(this, {false, QString::fromUtf16(kCaptureDownloadFailed)});
    });
  }

  // Transfers still running end with the job.
  void abandon() {
    // QPointer skips replies that were already destroyed; only replies not yet done are deleted.
    for (const QPointer<HttpReply>& r : std::as_const(replies_))
      if (r && !r->isDone()) delete r.data();
    replies_.clear();
    deadlineTimer_.stop();
  }

 private:
  void onPage(const QByteArray& body) {
    // A body over maxBytes is refused here as well, even when the client returned it whole.
    if (body.size() > owner_.limits_.maxBytes) {
      qCInfo(lcCapture) << "page refused: larger than" << owner_.limits_.maxBytes << "bytes";
      owner_.finishJob(this, {false, QString::fromUtf16(kCaptureDownloadFailed)});
      return;
    }
    page_.html = body;
    // This is what the pictures may use: with the default 20 MiB limit and a 1 MiB page, the
    // pictures may total 19 MiB.
    budget_ = owner_.limits_.maxBytes - body.size();
    refs_ = FindPictures(body, url_);
    // Pictures are deduplicated by URL and capped at maxPictures. References to URLs beyond the
    // cap stay in refs_ but are never fetched, so complete() leaves their links unchanged.
    QList<QUrl> distinct;
    for (const PictureRef& ref : std::as_const(refs_))
      if (!distinct.contains(ref.url) && distinct.size() < owner_.limits_.maxPictures) distinct.append(ref.url);
    // The page is delivered on its own when it has no web pictures or when the deadline has
    // already passed.
    if (distinct.isEmpty() || deadline_.hasExpired()) {
      complete();
      return;
    }
    // pending_ counts the replies still owed; each picture reply, whether it finishes or fails,
    // lowers it once through pictureDone().
    pending_ = int(distinct.size());
    for (const QUrl& url : std::as_const(distinct)) {
      // Each picture request gets only the time left on the shared deadline, floored at 1 ms so
      // that a value of 0 or -1 is never passed on.
      const auto left = std::chrono::milliseconds(std::max<qint64>(1, deadline_.remainingTime()));
      // Requests run in parallel and each sees the budget as it stood when sent, so the budget is
      // checked again when each one arrives.
      HttpReply* reply = owner_.http_.get(url, left, budget_);
      replies_.append(reply);
      connect(reply, &HttpReply::finished, this, [this, url](const QByteArray& bytes) {
        // Pictures that would overflow the budget are left as links; the page still reads.
        if (!bytes.isEmpty() && bytes.size() <= budget_) {
          // Pictures are taken in order of arrival. With 5 MB left and two 3 MB pictures, the
          // first leaves 2 MB and the second is left out.
          budget_ -= bytes.size();
          fetched_.insert(url, bytes);
        } else if (!bytes.isEmpty()) {
          qCInfo(lcCapture) << "picture left out: over the size limit";
        }
        pictureDone();
      });
      connect(reply, &HttpReply::failed, this, [this](const QString& message) {
        qCInfo(lcCapture) << "picture left out:" << message;
        pictureDone();
      });
    }
  }

  void pictureDone() {
    // The last reply completes the job; if the deadline completed it earlier, finishJob() has
    // already deleted the remaining replies.
    if (--pending_ == 0) complete();
  }

  void onDeadline() {
    // page_.html stays null until onPage() stores a body, so a timeout before then fails the whole
    // capture.
    if (page_.html.isNull()) {
      qCInfo(lcCapture) << "page refused: not downloaded in time";
      owner_.finishJob(this, {false, QString::fromUtf16(kCaptureDownloadFailed)});
    } else {
      complete();  // with the pictures that arrived in time
    }
  }

  // Pictures taken get file names; the page's links point at them.
  void complete() {
    deadlineTimer_.stop();
    // A logout since the job started, or no login now, discards the capture instead of delivering
    // it.
    if (generation_ != owner_.sessionGeneration_ || !owner_.loggedIn_) {
      owner_.finishJob(this, {false, QString::fromUtf16(kCaptureNotLoggedIn)});
      return;
    }
    // Names are assigned in page order, once per URL. Pictures that failed or overflowed the
    // budget get no name and keep their original link.
    QSet<QString> taken;
    QHash<QUrl, QString> names;
    for (const PictureRef& ref : std::as_const(refs_)) {
      if (names.contains(ref.url) || !fetched_.contains(ref.url)) continue;
      const QString name = PictureFileName(ref.url, taken);
      names.insert(ref.url, name);
      page_.pictures.append({name, ref.url, fetched_.value(ref.url)});
    }
    QByteArray html;
    html.reserve(page_.html.size());
    qsizetype at = 0;
    // globalMatch yields refs in ascending offset order. For a src at 100 of length 20, bytes 0 to
    // 99 are copied, then the name, and copying resumes at 120.
    for (const PictureRef& ref : std::as_const(refs_)) {
      const auto name = names.constFind(ref.url);
      if (name == names.constEnd()) continue;
      html.append(page_.html.constData() + at, ref.start - at);
      // PictureFileName produces only ASCII, so Latin-1 keeps the name byte for byte.
      html.append(name->toLatin1());
      at = ref.start + ref.length;
    }
    html.append(page_.html.constData() + at, page_.html.size() - at);
    page_.html = html;
    // A fetchPage receiver replaces the sink, and its outcome is passed on as given; deliver()
    // fills in an empty message.
    owner_.finishJob(this, receiver_ ? receiver_(page_) : owner_.deliver(page_));
  }

  WebCapture& owner_;
  CapturedPage page_;
  QUrl url_;
  Done done_;
  CaptureSink receiver_;  // instead of the owner's sink (fetchPage)
  quint64 generation_;
  QDeadlineTimer deadline_;
  QTimer deadlineTimer_;
  QList<QPointer<HttpReply>> replies_;
  QList<PictureRef> refs_;
  QHash<QUrl, QByteArray> fetched_;
  qint64 budget_ = 0;
  int pending_ = 0;
};

WebCapture::WebCapture(HttpClient& http, QObject* parent) : QObject(parent), http_(http) {}

// Each callback is taken and dropped before deletion, so no done runs while this object is being
// destroyed.
WebCapture::~WebCapture() {
  for (Job* job : std::as_const(jobs_)) {
    job->abandon();
    job->takeDone();
  }
  qDeleteAll(jobs_);
  jobs_.clear();
}

// Logging in only sets the flag. Logging out bumps the generation and ends every running job with
// kCaptureNotLoggedIn; the copy is needed because finishJob() removes jobs from jobs_ during the
// loop.
void WebCapture::setLoggedIn(bool loggedIn) {
  if (loggedIn == loggedIn_) return;
  loggedIn_ = loggedIn;
  if (loggedIn) return;
  ++sessionGeneration_;
  const QList<Job*> running = jobs_;
  for (Job* job : running) finishJob(job, {false, QString::fromUtf16(kCaptureNotLoggedIn)});
}

void WebCapture::addUrl(const QString& title, const QString& url, Done done) { fetch(title, url, {}, std::move(done)); }

void WebCapture::fetchPage(const QString& title, const QString& url, CaptureSink receiver, Done done) {
  fetch(title, url, std::move(receiver), std::move(done));
}

void WebCapture::fetch(const QString& title, const QString& url, CaptureSink receiver, Done done) {
  // The zero-delay timer makes early refusals reach done after fetch() returns, as the header
  // promises. done is captured by reference and moved out; each path calls answerLater at most
  // once.
  auto answerLater = [this, &done](const CaptureOutcome& outcome) {
    QTimer::singleShot(0, this, [done = std::move(done), outcome] {
      if (done) done(outcome);
    });
  };
  if (!loggedIn_) {
    emit refusedNotLoggedIn();
    answerLater({false, QString::fromUtf16(kCaptureNotLoggedIn)});
    return;
  }
  const QString address = url.trimmed();
  if (address.isEmpty()) {
    answerLater({false, QString::fromUtf16(kCaptureNoAddress)});
    return;
  }
  // Tolerant like a browser's address bar; only the scheme and host decide what is fetched.
  const QUrl parsed(address);
  // With the default limit of 4, a fifth capture while four are downloading is answered
  // kCaptureDownloadFailed.
  if (!IsWebUrl(parsed) || inFlight_ >= limits_.maxConcurrentCaptures) {
    qCInfo(lcCapture) << "capture refused:" << (IsWebUrl(parsed) ? "too many at once" : "not a web address");
    answerLater({false, QString::fromUtf16(kCaptureDownloadFailed)});
    return;
  }
  CapturedPage page;
  page.kind = CaptureKind::Page;
  page.title = title;
  // The caller's text is kept untrimmed for the page's url; the request itself uses the trimmed,
  // parsed address.
  page.url = url;
  // The job is listed and counted before begin() so that finishJob() can find and uncount it
  // whenever its reply ends.
  auto* job = new Job(*this, std::move(page), parsed, std::move(done), std::move(receiver));
  jobs_.append(job);
  ++inFlight_;
  emit capturesInFlightChanged(inFlight_);
  job->begin();
}

CaptureOutcome WebCapture::saveSelText(const QString& title, const QString& url, const QString& text) {
  // Synchronous: the answer is the return value, and nothing is delivered without a login.
  if (!loggedIn_) {
    emit refusedNotLoggedIn();
    return {false, QString::fromUtf16(kCaptureNotLoggedIn)};
  }
  CapturedPage page;
  page.kind = CaptureKind::Text;
  page.title = title;
  page.url = url;
  page.html = WrapText(text);
  return deliver(page);
}

// The selection is written as UTF-8 bytes between a fixed head, which declares the charset and has
// an empty title, and the closing tags.
QByteArray WebCapture::WrapText(const QString& text) {
  // UTF-8 rather than GB2312: a selection may hold characters the old code page lacks.
  return QByteArrayLiteral(
             "<html><head><title></title><meta http-equiv=Content-Type content=\"text/html; "
             "charset=utf-8\"></head><body>") +
         text.toUtf8() + QByteArrayLiteral("</body></html>");
}

CaptureOutcome WebCapture::deliver(const CapturedPage& page) {
  if (!sink_) {
    qCWarning(lcCapture) << "capture not stored: no document store is connected";
    return {false, QString::fromUtf16(kCaptureSaveFailed)};
  }
  CaptureOutcome outcome = sink_(page);
  // A sink that leaves the message empty gets kCaptureSaved or kCaptureSaveFailed, chosen by ok.
  if (outcome.message.isEmpty())
    outcome.message = QString::fromUtf16(outcome.ok ? kCaptureSaved : kCaptureSaveFailed);
  return outcome;
}

void WebCapture::finishJob(Job* job, const CaptureOutcome& outcome) {
  // A job is finished at most once: if removeOne() finds nothing, the job was already finished by
  // a deadline, a failure or a logout, and later calls do nothing.
  if (!jobs_.removeOne(job)) return;
  job->abandon();
  // A page that finished downloading after the session closed belongs to nobody.
  const CaptureOutcome answer = job->generation() == sessionGeneration_
                                    ? outcome
                                    : CaptureOutcome{false, QString::fromUtf16(kCaptureNotLoggedIn)};
  // The callback is taken before deleteLater(), because finishJob() can run inside one of the
  // job's own slots, where deleting it at once is not possible.
  Done done = job->takeDone();
  job->deleteLater();
  --inFlight_;
  emit capturesInFlightChanged(inFlight_);
  // done runs last, after the count is updated and announced, so the callback sees the new count
  // and may start another capture.
  if (done) done(answer);
}

}  // namespace velora
