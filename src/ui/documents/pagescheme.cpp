/*
 * Serves pages and their pictures to the web engine from memory. Each ServedPage registers itself
 * under a random token in one process-wide hash while it lives, so a URL's host selects a live
 * page. lookUp maps a URL to the page bytes or one picture, and the handler answers engine
 * requests with those bytes. RegisterPageScheme must run before the application object exists, and
 * InstallPageScheme once per profile. TakeInServedPictures rewrites pasted absolute picture links
 * into relative ones, copying pictures over from another live page when needed.
 */
#include "ui/documents/pagescheme.h"

#include "documents/htmlpage.h"

#include <QBuffer>
#include <QHash>
#include <QMimeDatabase>
#include <QRandomGenerator>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

namespace velora::ui {

namespace {

// Built on each call from the UTF-16 constant, as the Latin-1 bytes the scheme APIs take.
QByteArray schemeName() { return QString::fromUtf16(docs::kPageScheme).toLatin1(); }
const QString kPagePath = QStringLiteral("/template.html");

// A function-local static, made on first use. It holds raw pointers, valid only between a page's
// constructor and destructor.
QHash<QString, ServedPage*>& served() {
  static QHash<QString, ServedPage*> pages;
  return pages;
}

// 128 bits from the system generator, each 32-bit word written as 8 hex digits, so a token is
// always 32 characters. For example, the word 0x1a becomes 0000001a.
QString newToken() {
  quint32 words[4];
  QRandomGenerator::system()->fillRange(words);
  QString token;
  for (quint32 w : words) token += QStringLiteral("%1").arg(w, 8, 16, QLatin1Char('0'));
  return token;  // lower case: the engine lower-cases host names
}

}  // namespace

void RegisterPageScheme() {
  // The static flag makes every call after the first return at once.
  static bool done = false;
  if (done) return;
  done = true;
  QWebEngineUrlScheme scheme(schemeName());
  // Host syntax puts the token in the host part of the URL, which lookUp reads.
  scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
  // Local: content from the web cannot load it. Not "secure", so pictures from http sites still
  // show when the user allows remote pictures.
  scheme.setFlags(QWebEngineUrlScheme::LocalScheme);
  QWebEngineUrlScheme::registerScheme(scheme);
}

void InstallPageScheme(QWebEngineProfile* profile) {
  // A null profile, or one that already has a handler for the scheme, is left alone, so repeated
  // calls install one handler. The handler is parented to the profile.
  if (!profile || profile->urlSchemeHandler(schemeName())) return;
  profile->installUrlSchemeHandler(schemeName(), new PageSchemeHandler(profile));
}

ServedPage::ServedPage(QByteArray page, std::shared_ptr<const docs::PagePictures> pictures)
    : token_(newToken()), page_(std::move(page)), pictures_(std::move(pictures)) {
  // A null picture set becomes an empty one, so lookUp and TakeInServedPictures can dereference
  // pictures_ without checking.
  if (!pictures_) pictures_ = std::make_shared<const docs::PagePictures>();
  served().insert(token_, this);
}

ServedPage::~ServedPage() { served().remove(token_); }

QUrl ServedPage::url() const {
  QUrl url;
  url.setScheme(QString::fromUtf16(docs::kPageScheme));
  url.setHost(token_);
  url.setPath(kPagePath);
  return url;
}

std::optional<QByteArray> ServedPage::lookUp(const QUrl& url) {
  // The scheme is compared without case. The host is lower-cased before the lookup because tokens
  // are made lower-case.
  if (url.scheme().compare(QString::fromUtf16(docs::kPageScheme), Qt::CaseInsensitive) != 0) return std::nullopt;
  const ServedPage* page = served().value(url.host().toLower());
  if (!page) return std::nullopt;
  // The decoded path must equal the page path or be the picture folder followed by a name. For
  // example, "/<folder>/a.png" looks up "a.png".
  const QString path = url.path(QUrl::FullyDecoded);
  if (path == kPagePath) return page->page_;
  const QString folder = u'/' + QString::fromUtf16(docs::kPicturesFolder) + u'/';
  if (!path.startsWith(folder)) return std::nullopt;
  const auto picture = page->pictures_->constFind(path.mid(folder.size()));
  if (picture == page->pictures_->constEnd()) return std::nullopt;
  return *picture;
}

void PageSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
  // Only our own pages may ask, or the view itself (no initiator).
  const QUrl from = job->initiator();
  // Non-GET requests are refused, and so are requests started by content of any other scheme. An
  // empty initiator means the view itself is navigating.
  if (job->requestMethod() != "GET" ||
      (!from.isEmpty() && from.scheme().compare(QString::fromUtf16(docs::kPageScheme), Qt::CaseInsensitive) != 0)) {
    job->fail(QWebEngineUrlRequestJob::RequestDenied);
    return;
  }
  const std::optional<QByteArray> bytes = ServedPage::lookUp(job->requestUrl());
  if (!bytes) {
    job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    return;
  }
  // The page is always sent as HTML. A picture's type is guessed from its bytes by QMimeDatabase.
  const bool isPage = job->requestUrl().path(QUrl::FullyDecoded) == kPagePath;
  const QByteArray type =
      isPage ? QByteArrayLiteral("text/html") : QMimeDatabase().mimeTypeForData(*bytes).name().toLatin1();
  // The buffer is parented to the job, so it is released along with the job.
  auto* reply = new QBuffer(job);
  reply->setData(*bytes);
  reply->open(QIODevice::ReadOnly);
  job->reply(type, reply);
}

// Every picture reference in the HTML passes through the callback. A value without the scheme
// prefix, with an unknown token, outside the picture folder, or naming a picture the page lacks
// comes back unchanged.
QString TakeInServedPictures(const QString& html, docs::PagePictures& pictures) {
  const QString prefix = QString::fromUtf16(docs::kPageScheme) + QStringLiteral("://");
  const QString folder = QString::fromUtf16(docs::kPicturesFolder) + u'/';
  return docs::RewritePictureReferences(html, [&](const QString& value, bool) -> QString {
    if (!value.trimmed().startsWith(prefix, Qt::CaseInsensitive)) return value;
    const QUrl url(value.trimmed());
    const ServedPage* page = served().value(url.host().toLower());
    if (!page) return value;
    const QString path = url.path(QUrl::FullyDecoded);
    // Drops the leading slash and the folder prefix: "/<folder>/a.png" gives "a.png".
    const QString name = path.mid(folder.size() + 1);
    if (!path.startsWith(u'/' + folder) || !page->pictures()->contains(name)) return value;
    // Same picture set as the target: the link just becomes relative again, and nothing is copied.
    if (page->pictures().get() == &pictures) return folder + name;
    // Otherwise the bytes are copied into `pictures` under the name TakeInPicture returns. An
    // empty result keeps the original link.
    const QString link = docs::TakeInPicture(name, page->pictures()->value(name), pictures);
    return link.isEmpty() ? value : link;
  });
}

}  // namespace velora::ui
