/*
 * Stores password entries in table psdbox with every column enciphered by HexEncrypt under
 * FieldKey. A login is checked by enciphering the typed name and password and comparing cipher
 * texts, never by deciphering the stored password. Reads decipher each column; list caches
 * repeated cipher texts and sorts the entries by category, title and id. Save trims and validates
 * a record, enciphers every field before writing, then updates or inserts inside one transaction.
 * OpenableAddress lets only http and https addresses through for opening.
 */
#include "safe/safeservice.h"

#include "crypto/cipher.h"
#include "crypto/keys.h"
#include "storage/database.h"

#include <QHash>
#include <QRegularExpression>
#include <QUrl>
#include <algorithm>

namespace velora::safe {

namespace {

QString S(const char16_t* text) { return QString::fromUtf16(text); }

// Equal cipher texts mean equal passwords (the cipher is deterministic); the comparison takes
// the same time wherever the texts first differ.
bool sameCipherText(const QString& a, const QString& b) {
  // Both sides are lowercased, so hex written in upper and lower case compares equal.
  const QByteArray x = a.toLatin1().toLower();
  const QByteArray y = b.toLatin1().toLower();
  if (x.size() != y.size()) return false;
  unsigned char diff = 0;
  for (qsizetype i = 0; i < x.size(); ++i) diff |= static_cast<unsigned char>(x[i] ^ y[i]);
  return diff == 0;
}

// Deciphers the same stored value once per call site (categories and user names repeat).
class Decipherer {
 public:
  QString operator()(const QString& hex) {
    // Empty stored text gives an empty string without a decipher call.
    if (hex.isEmpty()) return {};
    auto it = cache_.constFind(hex);
    if (it != cache_.constEnd()) return *it;
    const QString plain = HexDecrypt(hex, key_);
    cache_.insert(hex, plain);
    return plain;
  }

 private:
  QByteArray key_ = FieldKey();
  QHash<QString, QString> cache_;
};

bool entryLess(const SafeEntry& a, const SafeEntry& b) {
  // QString::compare is case-sensitive by code unit; the id decides last, so the sort order is
  // total.
  if (int c = a.category.compare(b.category); c != 0) return c < 0;
  if (int c = a.title.compare(b.title); c != 0) return c < 0;
  return a.id < b.id;
}

}  // namespace

LoginOutcome CheckSafeLogin(db::Database& db, const QString& nameText, const QString& passwordText) {
  // Both inputs are trimmed before the empty check, so input of spaces alone counts as empty.
  const QString name = nameText.trimmed();
  const QString password = passwordText.trimmed();
  if (name.isEmpty() || password.isEmpty()) return {LoginVerdict::EmptyInput, S(kEnterNameOrPassword)};
  const QByteArray key = FieldKey();
  const Result<QString> nameHex = HexEncrypt(name, key);
  if (!nameHex) return {LoginVerdict::NoSuchUser, S(kNoSuchUser)};  // such a name could never be stored
  // User names are stored enciphered, so the lookup matches the enciphered name against the stored
  // text.
  auto rows = db.query(QStringLiteral("select password from usermsg where username=?"), {*nameHex});
  // A failed query returns no message, which sets it apart from the verdicts the user is shown.
  if (!rows) return {LoginVerdict::QueryFailed, {}};
  if (rows->isEmpty()) return {LoginVerdict::NoSuchUser, S(kNoSuchUser)};
  const Result<QString> typedHex = HexEncrypt(password, key);
  if (!typedHex || !sameCipherText(*typedHex, rows->first().text(QStringLiteral("password"))))
    return {LoginVerdict::WrongPassword, S(kWrongPassword)};
  return {LoginVerdict::Admitted, {}};
}

QString EntryCaption(const SafeEntry& entry) {
  // With title "Mail", user "bob" and url "x.com", this gives "Mail 用户：bob x.com"; without a url,
  // the trailing space is left out.
  QString caption = entry.title + QStringLiteral(" 用户：") + entry.user;
  if (!entry.url.isEmpty()) caption += u' ' + entry.url;
  return caption;
}

QString OpenableAddress(const QString& text) {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return {};
  // A bare host ("www.example.com", "host:8080/x") is a web address; anything naming another scheme
  // ("file:", "javascript:", "mailto:") is not.
  static const QRegularExpression schemeForm(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:(.*)$"));
  static const QRegularExpression portForm(QStringLiteral("^[0-9]+(/.*)?$"));
  bool hasScheme = false;
  if (const QRegularExpressionMatch m = schemeForm.match(trimmed); m.hasMatch()) {
    const QString rest = m.captured(1);
    hasScheme = rest.startsWith(QStringLiteral("//")) || !portForm.match(rest).hasMatch();
  }
  QUrl url(hasScheme ? trimmed : QStringLiteral("http://") + trimmed, QUrl::StrictMode);
  // Strict parsing plus a required host turns away malformed text and hostless forms. An empty
  // return means there is nothing to open.
  if (!url.isValid() || url.host().isEmpty()) return {};
  const QString scheme = url.scheme().toLower();
  if (scheme != u"http" && scheme != u"https") return {};
  return url.toString(QUrl::FullyEncoded);
}

Result<QList<SafeEntry>> SafeService::list() {
  QList<SafeEntry> out;
  Decipherer plain;
  // Each row's five columns go through one shared cache; the url is trimmed after deciphering.
  const Status st = db_.scan(QStringLiteral("select id, boxtype, boxtitle, boxname, boxurl from psdbox"), {},
                             [&](const db::RowView& r) {
                               out.append({r.integer(0), plain(r.text(1)), plain(r.text(2)), plain(r.text(3)),
                                           plain(r.text(4)).trimmed()});
                               return true;
                             });
  if (!st) return Result<QList<SafeEntry>>::fail(st.error());
  // Sorting happens after the scan, because ordering in SQL would order by cipher text.
  std::sort(out.begin(), out.end(), entryLess);
  return Result<QList<SafeEntry>>::ok(std::move(out));
}

Result<std::optional<SafeRecord>> SafeService::record(qint64 id) {
  using R = Result<std::optional<SafeRecord>>;
  auto rows = db_.query(QStringLiteral("select id, boxtype, boxtitle, boxname, boxpsd1, boxpsd2, boxurl, boxremark "
                                       "from psdbox where id=?"),
                        {id});
  if (!rows) return R::fail(rows.error());
  // A missing row gives an empty optional, while a query error gives a failed result; callers must
  // tell the two apart.
  if (rows->isEmpty()) return R::ok(std::nullopt);
  const db::Row& row = rows->first();
  const QByteArray key = FieldKey();
  auto plain = [&](const char* column) { return HexDecrypt(row.text(QString::fromLatin1(column)), key); };
  SafeRecord rec;
  rec.id = row.integer(QStringLiteral("id"));
  rec.category = plain("boxtype");
  rec.title = plain("boxtitle");
  rec.user = plain("boxname");
  rec.password = plain("boxpsd1");
  rec.confirmation = plain("boxpsd2");
  rec.url = plain("boxurl");
  rec.remark = plain("boxremark");
  return R::ok(std::move(rec));
}

Result<QString> SafeService::password(qint64 id) {
  auto hex = db_.query(QStringLiteral("select boxpsd1 from psdbox where id=?"), {id});
  if (!hex) return Result<QString>::fail(hex.error());
  // Unlike address, a missing entry fails here and names the id.
  if (hex->isEmpty()) return Result<QString>::fail(QStringLiteral("没有编号为 %1 的密码信息").arg(id));
  return Result<QString>::ok(HexDecrypt(hex->first().text(QStringLiteral("boxpsd1")), FieldKey()));
}

Result<QString> SafeService::address(qint64 id) {
  auto hex = db_.query(QStringLiteral("select boxurl from psdbox where id=?"), {id});
  if (!hex) return Result<QString>::fail(hex.error());
  // A missing entry gives an empty address rather than a failure.
  if (hex->isEmpty()) return Result<QString>::ok({});
  return Result<QString>::ok(HexDecrypt(hex->first().text(QStringLiteral("boxurl")), FieldKey()).trimmed());
}

Result<QStringList> SafeService::distinct(const QString& column) {
  // The cipher is deterministic, so grouping the stored texts groups equal plain texts.
  QStringList out;
  const QByteArray key = FieldKey();
  // The column name is quoted as an identifier because it is pasted into the SQL text.
  const Status st = db_.scan(QStringLiteral("select ") + db::quoteIdentifier(column) + QStringLiteral(" from psdbox group by ") +
                                 db::quoteIdentifier(column),
                             {}, [&](const db::RowView& r) {
                               const QString text = HexDecrypt(r.text(0), key);
                               if (!text.isEmpty()) out << text;
                               return true;
                             });
  if (!st) return Result<QStringList>::fail(st.error());
  // Sorting and removing duplicates on the deciphered texts leaves one of each plain value, in
  // order. Empty values were skipped above.
  out.sort();
  out.removeDuplicates();
  return Result<QStringList>::ok(out);
}

Result<QStringList> SafeService::categories() { return distinct(QStringLiteral("boxtype")); }
Result<QStringList> SafeService::userNames() { return distinct(QStringLiteral("boxname")); }

SaveOutcome SafeService::save(const SafeRecord& input) {
  auto refuse = [](const char16_t* message, RecordField field) {
    SaveOutcome out;
    out.message = S(message);
    out.field = field;
    return out;
  };
  SafeRecord rec = input;
  // Every field except the password and its confirmation is trimmed. The password is only checked
  // for being blank after trimming and is stored as typed, and the confirmation must match it
  // exactly.
  rec.category = rec.category.trimmed();
  rec.title = rec.title.trimmed();
  rec.user = rec.user.trimmed();
  rec.url = rec.url.trimmed();
  rec.remark = rec.remark.trimmed();
  // The checks run in field order, so the outcome names the first missing or wrong field.
  if (rec.category.isEmpty()) return refuse(kEnterCategory, RecordField::Category);
  if (rec.title.isEmpty()) return refuse(kEnterTitle, RecordField::Title);
  if (rec.user.isEmpty()) return refuse(kEnterUser, RecordField::User);
  if (rec.password.trimmed().isEmpty()) return refuse(kEnterPassword, RecordField::Password);
  if (rec.confirmation != rec.password) return refuse(kPasswordsDiffer, RecordField::Confirmation);

  // Every text must encipher before anything is written: a text that cannot is named, not lost.
  const QByteArray key = FieldKey();
  const struct {
    const QString* text;
    const char16_t* label;
    RecordField field;
  } columns[] = {{&rec.category, u"类别", RecordField::Category},  {&rec.title, u"标题", RecordField::Title},
                 {&rec.user, u"用户名", RecordField::User},         {&rec.password, u"密码", RecordField::Password},
                 {&rec.confirmation, u"确认密码", RecordField::Confirmation}, {&rec.url, u"网址", RecordField::Url},
                 {&rec.remark, u"备注", RecordField::Remark}};
  QVariantList values;
  for (const auto& c : columns) {
    Result<QString> hex = HexEncrypt(*c.text, key);
    // One text that cannot be enciphered stops the save before the transaction opens and names its
    // field.
    if (!hex) {
      SaveOutcome out;
      out.message = S(c.label) + QStringLiteral("的最后一个字符无法加密保存，请更换！");
      out.field = c.field;
      return out;
    }
    values << *hex;
  }

  qint64 id = rec.id;
  const Status st = db_.transaction([&]() -> Status {
    // A non-negative id updates only when that row still exists. A negative id, or one whose row
    // is gone, falls through to an insert under a new row id.
    if (id >= 0) {
      auto exists = db_.scalar(QStringLiteral("select id from psdbox where id=?"), {id});
      if (!exists) return Status::fail(exists.error());
      if (!exists->isNull()) {
        QVariantList params = values;
        params << id;
        return db_.exec(QStringLiteral("update psdbox set boxtype=?, boxtitle=?, boxname=?, boxpsd1=?, boxpsd2=?, "
                                       "boxurl=?, boxremark=? where id=?"),
                        params);
      }
    }
    const Status ins = db_.exec(QStringLiteral("insert into psdbox (boxtype, boxtitle, boxname, boxpsd1, boxpsd2, "
                                               "boxurl, boxremark) values (?, ?, ?, ?, ?, ?, ?)"),
                                values);
    // The new id is read only when the insert succeeded, so a failure keeps the input id.
    if (ins) id = db_.lastInsertId();
    return ins;
  });
  if (!st) {
    // A database failure leaves the field at its default, since no input field is at fault.
    SaveOutcome out;
    out.message = QStringLiteral("保存失败：") + st.error();
    return out;
  }
  rec.id = id;
  SaveOutcome out;
  out.ok = true;
  // The entry is built from the trimmed record carrying the final id, so a new row reports the id
  // it was given.
  out.entry = rec.entry();
  return out;
}

Status SafeService::remove(qint64 id) {
  return db_.exec(QStringLiteral("delete from psdbox where id=?"), {id});
}

}  // namespace velora::safe
