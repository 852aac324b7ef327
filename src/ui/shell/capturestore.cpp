/*
 * Turns a page from the web-capture entry into a stored article. `StoreCapture` writes the page's
 * pictures into a temporary folder, then hands the decoded HTML and that folder to
 * `DocumentService::storeDocument`. `DocumentCaptureSink` wraps this as the program's capture
 * sink, looking up the logged-in session on each call.
 */
#include "ui/shell/capturestore.h"

#include "common/apppaths.h"
#include "documents/documentservice.h"
#include "documents/htmlpage.h"
#include "ui/shell/shellcontroller.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QTemporaryDir>

namespace velora::ui {

Q_LOGGING_CATEGORY(lcCaptureStore, "velora.capture.store", QtInfoMsg)

CaptureOutcome StoreCapture(db::Database& db, const AppPaths& paths, const CapturedPage& page, qint64 targetFolder,
                            qint64* storedId) {
  // Every failure after the title check logs its reason and reports the same generic save-failed
  // message.
  const auto failed = [](const QString& why) {
    qCWarning(lcCaptureStore) << "capture not stored:" << why;
    return CaptureOutcome{false, QString::fromUtf16(kCaptureSaveFailed)};
  };
  // A blank title is refused before any folder or file is created.
  if (page.title.trimmed().isEmpty()) return {false, QString::fromUtf16(docs::kEnterTitle)};
  QDir().mkpath(paths.tempDir());
  // The `QTemporaryDir` removes itself with its contents when `StoreCapture` returns, after
  // `storeDocument` has taken the pictures.
  QTemporaryDir folder(QDir(paths.tempDir()).filePath(QStringLiteral("capture-XXXXXX")));
  if (!folder.isValid()) return failed(folder.errorString());
  for (const CapturedPicture& picture : page.pictures) {
    // Names come from the entry as bare file names; anything else is not written.
    const QString name = picture.fileName;
    // For example "a/b.png" fails the `fileName()` comparison and "a\b.png" fails the backslash
    // test, so neither is written outside the folder.
    if (name.isEmpty() || name == u"." || name == u".." || QFileInfo(name).fileName() != name ||
        name.contains(u'\\'))
      continue;
    QFile file(folder.filePath(name));
    // A short or failed write of any one picture abandons the whole capture.
    if (!file.open(QIODevice::WriteOnly) || file.write(picture.bytes) != picture.bytes.size())
      return failed(file.errorString());
  }
  docs::DocumentService service(db, paths.root());
  docs::StoreRequest request;
  request.title = page.title;
  request.html = docs::DecodeHtmlPage(page.html);
  request.targetFolder = targetFolder;
  // `baseDir` points the service at the folder holding the pictures, so relative picture links in
  // the page can resolve there.
  request.baseDir = folder.path();
  request.capturedPage = true;
  const Result<docs::StoreResult> stored = service.storeDocument(request);
  if (!stored) return failed(stored.error());
  // Links the service refused are only logged. The capture still counts as stored.
  for (const QString& left : stored->refused) qCInfo(lcCaptureStore) << "picture link of a captured page dropped:" << left;
  if (storedId) *storedId = stored->id;
  return {true, QString::fromUtf16(kCaptureSaved)};
}

CaptureSink DocumentCaptureSink(ShellController& shell) {
  // The session is looked up on every call, so a login or logout after the sink was made is
  // respected.
  return [&shell](const CapturedPage& page) -> CaptureOutcome {
    Session* session = shell.session();
    if (!session || !shell.loggedIn()) return {false, QString::fromUtf16(kCaptureNotLoggedIn)};
    // Captures through this sink always go directly under the documents root and do not report the
    // new id.
    return StoreCapture(session->db(), shell.paths(), page);
  };
}

}  // namespace velora::ui
