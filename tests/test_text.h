#pragma once
// Short spellings the tests share for text, dates and times written in the tests themselves.

#include <QDate>
#include <QDateTime>
#include <QString>

// A UTF-16 literal as QString: S(u"日程").
inline QString S(const char16_t* s) { return QString::fromUtf16(s); }

// "2024-03-01".
inline QDate D(const char* text) { return QDate::fromString(QString::fromLatin1(text), Qt::ISODate); }

// "2024-03-01 09:30", "2024-03-01 09:30:15" or "2024-03-01T09:30:15"; invalid otherwise.
inline QDateTime DT(const char* text) {
  QString t = QString::fromLatin1(text);
  t.replace(u'T', u' ');
  for (const char* format : {"yyyy-MM-dd HH:mm", "yyyy-MM-dd HH:mm:ss"}) {
    const QDateTime dt = QDateTime::fromString(t, QString::fromLatin1(format));
    if (dt.isValid()) return dt;
  }
  return {};
}
