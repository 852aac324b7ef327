/*
 * Builds the contact editor's choice lists with one query. The select names each column of
 * kColumns and then kzfield2, and the where clause keeps only rows with at least one non-empty
 * column. The scan adds each row's non-empty values to one set per column; columns marked
 * plainOnly are taken only from rows whose kzfield2 reads "2". The sets are then sorted by their
 * UTF-8 bytes and stored in ChoiceLists under the column's name.
 */
#include "contacts/contactchoices.h"

#include "storage/database.h"

#include <QSet>
#include <algorithm>
#include <array>

namespace velora::contacts {

namespace {

struct ChoiceColumn {
  const char* name;
  bool plainOnly;
};
constexpr std::array<ChoiceColumn, 11> kColumns = {{{"text34", false},
                                                     {"text32", false},
                                                     {"text39", false},
                                                     {"text33", false},
                                                     {"uwkaddress", true},
                                                     {"uzw", true},
                                                     {"ubyyx", true},
                                                     {"uzgxl", true},
                                                     {"uzczg", true},
                                                     {"ubybz", true},
                                                     {"utyjx", true}}};

}  // namespace

Result<ChoiceLists> ReadChoiceLists(db::Database& db) {
  QStringList select;
  QStringList any;
  for (const ChoiceColumn& c : kColumns) {
    select << QLatin1String(c.name);
    any << QLatin1String(c.name) + QStringLiteral("<>''");
  }
  // Rows with nothing to offer are skipped by the database, not read whole.
  const QString sql = QStringLiteral("select ") + select.join(u',') + QStringLiteral(",kzfield2 from userinfo where ") +
                      any.join(QStringLiteral(" or "));
  std::array<QSet<QString>, kColumns.size()> seen;
  // kzfield2 is selected after the eleven choice columns, so its index in each row is
  // kColumns.size(), which is 11.
  const int marker = int(kColumns.size());
  const Status st = db.scan(sql, {}, [&](const db::RowView& r) {
    const bool plain = r.text(marker) == QStringLiteral("2");
    for (int i = 0; i < marker; ++i) {
      if (kColumns[size_t(i)].plainOnly && !plain) continue;
      // A NULL value is skipped before it is read as text, so NULL and '' both add nothing.
      if (r.isNull(i)) continue;
      const QString v = r.text(i);
      if (!v.isEmpty()) seen[size_t(i)].insert(v);
    }
    return true;
  });
  if (!st) return Result<ChoiceLists>::fail(st.error());
  ChoiceLists out;
  for (size_t i = 0; i < kColumns.size(); ++i) {
    QList<QByteArray> bytes;
    bytes.reserve(seen[i].size());
    for (const QString& v : seen[i]) bytes << v.toUtf8();
    // The bytes are sorted instead of the QStrings because QString compares UTF-16 units, which
    // puts characters beyond U+FFFF before U+E000–U+FFFF, while their UTF-8 bytes sort after.
    std::sort(bytes.begin(), bytes.end());  // as the database orders text: by its UTF-8 bytes
    QStringList values;
    values.reserve(bytes.size());
    for (const QByteArray& b : bytes) values << QString::fromUtf8(b);
    out.insert(QLatin1String(kColumns[i].name), values);
  }
  return Result<ChoiceLists>::ok(out);
}

}  // namespace velora::contacts
