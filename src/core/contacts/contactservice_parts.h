#pragma once
// What the parts of ContactService (contactservice.cpp, contactrecord, contacttree, contactlists,
// contacttreeedits) share; no other file includes it.

#include "contacts/contactservice.h"
#include "crypto/cipher.h"
#include "storage/database.h"

#include <QString>
#include <QStringList>
#include <algorithm>

namespace velora::contacts {

namespace {

using db::Params;

inline QString S(const char16_t* s) { return QString::fromUtf16(s); }

inline QString plainMarker() { return S(kPlainMarker); }
inline QString missingContact(qint64 key) { return QStringLiteral("没有这个人脉：%1").arg(key); }

inline QString lastPathPart(const QString& path) {
  const qsizetype cut = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
  return path.mid(cut + 1);
}

// A column's value as shown: deciphered when the row is still in the older form.
inline QString shown(const QString& value, const QString& column, bool enciphered) {
  return enciphered ? CipherField(value, column, true) : value;
}

// The list and tree columns, in this order, for every reader below.
const QString kEntryColumns = QStringLiteral("keyid,nodetype,nodeparentkey,nodelevel,kzfield2,uname,umtel,uwtlp,"
                                             "uwkaddress,uhtlp,uxb,ulevel,uemail,text1");

inline ContactEntry entryOf(const db::RowView& r, bool emailFallback) {
  const bool enciphered = r.text(4) != plainMarker();
  ContactEntry e;
  e.key = r.integer(0);
  e.kind = r.integer(1) == kGroupNode ? kGroupNode : kContactNode;
  e.name = shown(r.text(5), QStringLiteral("uname"), enciphered);
  e.mobile = shown(r.text(6), QStringLiteral("umtel"), enciphered);
  e.officePhone = shown(r.text(7), QStringLiteral("uwtlp"), enciphered);
  e.workUnit = shown(r.text(8), QStringLiteral("uwkaddress"), enciphered);
  e.homePhone = shown(r.text(9), QStringLiteral("uhtlp"), enciphered);
  e.sex = shown(r.text(10), QStringLiteral("uxb"), enciphered);
  e.importance = r.isNull(11) ? 0 : int(r.integer(11));
  e.email = shown(r.text(12), QStringLiteral("uemail"), enciphered);
  if (emailFallback && e.email.trimmed().isEmpty()) e.email = r.text(13);
  return e;
}

// Keys in batches that stay within SQLite's parameter limit.
template <typename Fn>
Status forBatches(const QList<qint64>& keys, Fn fn) {
  constexpr qsizetype kBatch = 400;
  for (qsizetype first = 0; first < keys.size(); first += kBatch) {
    const qsizetype n = std::min(kBatch, keys.size() - first);
    QStringList marks;
    Params params;
    for (qsizetype i = first; i < first + n; ++i) {
      marks << QStringLiteral("?");
      params << keys.at(i);
    }
    if (Status st = fn(QStringLiteral("(") + marks.join(u',') + u')', params); !st) return st;
  }
  return Status::ok();
}

}  // namespace

}  // namespace velora::contacts
