#pragma once
// The password safe's records: every text column enciphered under FieldKey, the safe's login
// checked against the account row, and the checks a record passes before it is stored.
// Listing never deciphers a password; only password() does, for the one record asked for.

#include "common/result.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace velora::db {
class Database;
}

namespace velora::safe {

inline constexpr char16_t kSafeCaption[] = u"密码保险箱";
inline constexpr char16_t kEnterNameOrPassword[] = u"请输入用户名或密码！";
inline constexpr char16_t kNoSuchUser[] = u"用户不存在！";
inline constexpr char16_t kWrongPassword[] = u"密码错误！";
inline constexpr char16_t kEnterCategory[] = u"请输入类别";
inline constexpr char16_t kEnterTitle[] = u"请输入标题";
inline constexpr char16_t kEnterUser[] = u"请输入用户名";
inline constexpr char16_t kEnterPassword[] = u"请输入密码";
inline constexpr char16_t kPasswordsDiffer[] = u"两次输入的密码不一致！";

// What the safe's login box decides.
enum class LoginVerdict { Admitted, EmptyInput, NoSuchUser, WrongPassword, QueryFailed };
struct LoginOutcome {
  LoginVerdict verdict = LoginVerdict::QueryFailed;
  QString message;  // the warning to show; empty when admitted or when the query failed
  bool admitted() const { return verdict == LoginVerdict::Admitted; }
};
// Name and password are trimmed, as the program's login trims them. The typed password is
// enciphered and compared with the stored cipher text, so no password is deciphered here.
LoginOutcome CheckSafeLogin(db::Database& db, const QString& nameText, const QString& passwordText);

// One record as lists show it: no password.
struct SafeEntry {
  qint64 id = -1;
  QString category;
  QString title;
  QString user;
  QString url;
};

// One record as the record dialog edits it.
struct SafeRecord {
  qint64 id = -1;  // -1: a new record
  QString category;
  QString title;
  QString user;
  QString password;
  QString confirmation;
  QString url;
  QString remark;
  SafeEntry entry() const { return {id, category, title, user, url}; }
};

enum class RecordField { None, Category, Title, User, Password, Confirmation, Url, Remark };

struct SaveOutcome {
  bool ok = false;
  QString message;  // the warning to show when refused
  RecordField field = RecordField::None;
  SafeEntry entry;  // as stored (id set) when ok
};

// The text a tree node of a record shows; the password is never part of it.
QString EntryCaption(const SafeEntry& entry);

// Only http and https addresses are opened; anything else (a file, a script, a program) is refused.
// An address without a scheme is taken as http. Empty when it may not be opened.
QString OpenableAddress(const QString& text);

class SafeService {
 public:
  explicit SafeService(db::Database& db) : db_(db) {}

  // Every record, by category then title then id (a stable order of the deciphered texts).
  Result<QList<SafeEntry>> list();
  // nullopt when there is no such record.
  Result<std::optional<SafeRecord>> record(qint64 id);
  // The deciphered password of one record; fails when there is none.
  Result<QString> password(qint64 id);
  // The deciphered, trimmed address of one record (empty when blank or no such record).
  Result<QString> address(qint64 id);
  // Distinct categories and user names, sorted, for the record dialog's lists.
  Result<QStringList> categories();
  Result<QStringList> userNames();

  // Checks in order: category, title, user name, password, confirmation; then stores. Texts are
  // trimmed, passwords kept as typed (a blank at either end can belong to a password).
  SaveOutcome save(const SafeRecord& record);
  // Fails when the statement fails; deleting a missing record is no error.
  Status remove(qint64 id);

 private:
  Result<QStringList> distinct(const QString& column);
  db::Database& db_;
};

}  // namespace velora::safe
