/*
 * Builds two strings for one contact: a percent-encoded mailto link whose body greets the contact
 * by name, and the file path for a single exported card, which reuses a chosen path ending in .vcf
 * as it stands.
 */
#include "contacts/contactlinks.h"

#include "contacts/contactfiles.h"

#include <QFileInfo>
#include <QSet>
#include <QUrl>

namespace velora::contacts {

QString GreetingMailLink(const QString& email, const QString& name) {
  const QString body = name + QStringLiteral(",你好！");
  return QStringLiteral("mailto:") + QString::fromLatin1(QUrl::toPercentEncoding(email.trimmed(), "@")) +
         QStringLiteral("?body=") + QString::fromLatin1(QUrl::toPercentEncoding(body));
}

QString CardExportPath(const QString& chosenPath, const QString& name) {
  if (QFileInfo(chosenPath).suffix().toLower() == QStringLiteral("vcf")) return chosenPath;
  // A name holding '/' would otherwise reach into another folder.
  QSet<QString> none;
  return chosenPath + CardFileName(name, none);
}

}  // namespace velora::contacts
