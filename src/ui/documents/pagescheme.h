#pragma once
// The editor's web views get their page and its pictures from memory, through a URL scheme of our
// own: a page is "velora-page://<token>/template.html" and its links "template.files/<name>" resolve
// beside it. Nothing of a document is written to disk to be shown. Tokens are random and live only
// while their page is shown; an unknown token, another path, or a request from other content is
// refused.

#include "documents/documentservice.h"

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QWebEngineUrlSchemeHandler>
#include <memory>

class QWebEngineProfile;

namespace velora::ui {

// Makes the scheme known to the web engine. Call before the QApplication is made (the program's
// main and every test executable that shows the editor); a second call does nothing.
void RegisterPageScheme();

// Installs the handler on `profile` once (the editing surfaces do this).
void InstallPageScheme(QWebEngineProfile* profile);

// A page served while the object lives, with pictures it shares with its editor (pictures added
// there are served at once).
class ServedPage {
 public:
  ServedPage(QByteArray page, std::shared_ptr<const docs::PagePictures> pictures);
  ~ServedPage();
  ServedPage(const ServedPage&) = delete;
  ServedPage& operator=(const ServedPage&) = delete;

  QString token() const { return token_; }
  QUrl url() const;  // the page's own address
  const std::shared_ptr<const docs::PagePictures>& pictures() const { return pictures_; }

  // The page or picture `url` names, or nothing for anything else (tests call it directly).
  static std::optional<QByteArray> lookUp(const QUrl& url);

 private:
  QString token_;
  QByteArray page_;
  std::shared_ptr<const docs::PagePictures> pictures_;
};

// Links to served pictures as a copy or a drag inside a web view makes them absolute
// ("velora-page://<token>/template.files/<name>"): those of a page served with `pictures` become
// "template.files/<name>" again; those of another shown page are taken into `pictures` under a
// free name. Other links stay as they are.
QString TakeInServedPictures(const QString& html, docs::PagePictures& pictures);

class PageSchemeHandler : public QWebEngineUrlSchemeHandler {
  Q_OBJECT
 public:
  using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
  void requestStarted(QWebEngineUrlRequestJob* job) override;
};

}  // namespace velora::ui
