// The editor's choice lists read in one pass give exactly what the per-column reads give.

#include "contacts/contactchoices.h"

#include "contacts/contactservice.h"
#include "crypto/keys.h"
#include "storage/database.h"
#include "storage/schema.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace velora;
using namespace velora::contacts;

namespace {

// Inserts six contact rows into a fresh database, then checks that ReadChoiceLists gives the same
// map as ContactService::choiceLists, with the same column keys and the same list under each key.
TEST(ContactChoices, OnePassMatchesTheColumnReads) {
  // The keys are reset before the database is opened, so both readers work from the same key
  // state.
  ResetKeysToDefaults();
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  auto opened = db::Database::open(dir.filePath(QStringLiteral("c.lcg")), QByteArrayLiteral("k"),
                                   db::Database::Mode::CreateIfMissing);
  ASSERT_TRUE(opened.isOk());
  db::Database& db = **opened;
  ASSERT_TRUE(db::CreateSchema(db).isOk());
  // Plain and older rows, repeats, empty and null values, Latin and Chinese text out of order.
  const char* rows[][4] = {
      // uwkaddress, text32, kzfield2, ubybz
      {"星光公司", "大客户", "2", "陆军"},
      {"Acme", "大客户", "2", ""},
      {"星光公司", "老客户", "", "海军"},
      {"旧公司", "", "", nullptr},
      {"", "Zeta", "2", "空军"},
      {nullptr, "alpha", "2", "陆军"},
  };
  for (const auto& r : rows) {
    // A nullptr cell becomes a null QVariant, which is stored as SQL NULL and not as an empty
    // string, so both kinds of blank are covered.
    auto v = [](const char* s) { return s ? QVariant(QString::fromUtf8(s)) : QVariant(); };
    ASSERT_TRUE(db.exec(QStringLiteral("insert into userinfo (nodetype,uname,uwkaddress,text32,kzfield2,ubybz) "
                                       "values (2,'x',?,?,?,?)"),
                        {v(r[0]), v(r[1]), v(r[2]), v(r[3])})
                    .isOk());
  }
  ContactService service(db);
  auto expected = service.choiceLists();
  ASSERT_TRUE(expected.isOk());
  auto got = ReadChoiceLists(db);
  ASSERT_TRUE(got.isOk());
  // The key sets must match exactly, so neither reader may add or leave out a column.
  EXPECT_EQ(got->keys(), expected->keys());
  for (const QString& column : expected->keys())
    EXPECT_EQ(got->value(column), expected->value(column)) << column.toStdString();
  // Besides matching the per-column read, uwkaddress is pinned down: the repeated name appears
  // once, the empty and null cells give nothing, and the Latin name sorts before the Chinese one.
  EXPECT_EQ(got->value(QStringLiteral("uwkaddress")), (QStringList{QStringLiteral("Acme"), QStringLiteral("星光公司")}));
  EXPECT_EQ(got->value(QStringLiteral("text32")).size(), 4);
}

}  // namespace
