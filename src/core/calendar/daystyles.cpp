/*
 * Reads, checks, saves and deletes the calendar day styles kept in the daystyle table, and keeps
 * each style's icon file in the style folder in step with the icon bytes stored in its row.
 * styleFromRow turns a row into a DayStyle, deciphering the name and parsing the stored colour
 * text. SaveDayStyle goes the other way, enciphering the name and writing the colour through
 * StyleColourText. ReloadStyles writes back any icon file that went missing, and StyleIconPath
 * falls back to the default icon when a style's file is absent. Saves and deletes run inside
 * transactions, so their checks and writes see the same rows.
 */
#include "calendar/daystyles.h"

#include "common/files.h"
#include "crypto/cipher.h"
#include "crypto/keys.h"
#include "storage/database.h"
#include "storage/schema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QSaveFile>

namespace velora {

namespace {

Q_LOGGING_CATEGORY(lcStyles, "velora.daystyles")

struct NamedColour {
  const char* name;
  quint32 value;
  // clLtGray shares its value with clSilver, and clDkGray with clGray. Both names are accepted
  // when parsing, but only the canonical one is written back.
  bool canonical;  // the name ColourText writes for this value
};

// The colour names a stored style may carry: the standard palette, the extended colours and the
// system colours ($FF000000 + index).
constexpr NamedColour kNamedColours[] = {
    {"clBlack", 0x000000, true},
    {"clMaroon", 0x000080, true},
    {"clGreen", 0x008000, true},
    {"clOlive", 0x008080, true},
    {"clNavy", 0x800000, true},
    {"clPurple", 0x800080, true},
    {"clTeal", 0x808000, true},
    {"clGray", 0x808080, true},
    {"clSilver", 0xC0C0C0, true},
    {"clRed", 0x0000FF, true},
    {"clLime", 0x00FF00, true},
    {"clYellow", 0x00FFFF, true},
    {"clBlue", 0xFF0000, true},
    {"clFuchsia", 0xFF00FF, true},
    {"clAqua", 0xFFFF00, true},
    {"clWhite", 0xFFFFFF, true},
    {"clMoneyGreen", 0xC0DCC0, true},
    {"clSkyBlue", 0xF0CAA6, true},
    {"clCream", 0xF0FBFF, true},
    {"clMedGray", 0xA4A0A0, true},
    {"clLtGray", 0xC0C0C0, false},
    {"clDkGray", 0x808080, false},
    {"clScrollBar", 0xFF000000, true},
    {"clBackground", 0xFF000001, true},
    {"clActiveCaption", 0xFF000002, true},
    {"clInactiveCaption", 0xFF000003, true},
    {"clMenu", 0xFF000004, true},
    {"clWindow", 0xFF000005, true},
    {"clWindowFrame", 0xFF000006, true},
    {"clMenuText", 0xFF000007, true},
    {"clWindowText", 0xFF000008, true},
    {"clCaptionText", 0xFF000009, true},
    {"clActiveBorder", 0xFF00000A, true},
    {"clInactiveBorder", 0xFF00000B, true},
    {"clAppWorkSpace", 0xFF00000C, true},
    {"clHighlight", 0xFF00000D, true},
    {"clHighlightText", 0xFF00000E, true},
    {"clBtnFace", 0xFF00000F, true},
    {"clBtnShadow", 0xFF000010, true},
    {"clGrayText", 0xFF000011, true},
    {"clBtnText", 0xFF000012, true},
    {"clInactiveCaptionText", 0xFF000013, true},
    {"clBtnHighlight", 0xFF000014, true},
    {"cl3DDkShadow", 0xFF000015, true},
    {"cl3DLight", 0xFF000016, true},
    {"clInfoText", 0xFF000017, true},
    {"clInfoBk", 0xFF000018, true},
    {"clHotLight", 0xFF00001A, true},
    {"clGradientActiveCaption", 0xFF00001B, true},
    {"clGradientInactiveCaption", 0xFF00001C, true},
    {"clMenuHighlight", 0xFF00001D, true},
    {"clMenuBar", 0xFF00001E, true},
    {"clNone", 0x1FFFFFFF, true},
    {"clDefault", 0x20000000, true},
};

// A name that stays inside the style folder: no separators, no "." or "..".
bool isPlainFileName(const QString& name) {
  // Control characters below 32 are refused as well. Only names that pass this test are joined to
  // the folder path, both when finding icons and when restoring them.
  if (name.isEmpty() || name == u"." || name == u"..") return false;
  for (QChar c : name) {
    if (c == u'/' || c == u'\\' || c.unicode() < 32) return false;
  }
  return true;
}

// A style name made usable as a file name.
QString fileNameStem(const QString& name) {
  // Control characters and the characters :*?"<>| are also replaced, each by "_": a style named
  // "a/b:c" gives the stem "a_b_c".
  static const QRegularExpression unsafe(QStringLiteral("[\\x00-\\x1f/\\\\:*?\"<>|]"));
  QString stem = name;
  stem.replace(unsafe, QStringLiteral("_"));
  if (stem == u"." || stem == u"..") stem = QStringLiteral("_");
  return stem;
}

// The cipher text of a stored name: whole 16-digit hex blocks. Anything else is taken as plain
// text (rows written by hand or by older tools), which keeps it readable instead of garbage.
bool looksEnciphered(const QString& text) {
  // For example, 32 hex digits pass as two blocks, while 20 digits, or a name containing a space,
  // are kept as typed.
  static const QRegularExpression re(QStringLiteral("^(?:[0-9A-Fa-f]{16})+$"));
  return re.match(text).hasMatch();
}

DayStyle styleFromRow(const db::Row& row) {
  DayStyle s;
  s.id = int(row.integer(QStringLiteral("id")));
  const QString stored = row.text(QStringLiteral("myname"));
  s.name = looksEnciphered(stored) ? HexDecrypt(stored, FieldKey()) : stored;
  s.colourText = row.text(QStringLiteral("mycolor"));
  // Colour text that does not parse falls back to the system window colour.
  s.colour = ParseStyleColour(s.colourText).value_or(StyleColour{0xFF000000u | kSystemColourWindow});
  s.iconName = row.text(QStringLiteral("myimg"));
  s.selected = row.integer(QStringLiteral("selected")) != 0;
  s.systemDefined = row.integer(QStringLiteral("systemdef")) != 0;
  s.icon = row.blob(QStringLiteral("img"));
  return s;
}

// Writes the row's icon back when its file is gone. Failures are only logged: the style shows
// the default icon instead.
void restoreIconFile(const QString& folder, const QString& iconName, const QByteArray& icon) {
  // Icon blobs of ten bytes or fewer count as no icon. An existing file is never overwritten, so a
  // picture replaced on disk wins over the row.
  if (icon.size() <= 10 || !isPlainFileName(iconName)) return;
  const QString path = folder + iconName;
  if (QFileInfo::exists(path)) return;
  if (!EnsureFolderOf(path)) {
    qCWarning(lcStyles) << "cannot create the style folder";
    return;
  }
  QSaveFile f(path);
  if (!f.open(QIODevice::WriteOnly) || f.write(icon) != icon.size() || !f.commit())
    qCWarning(lcStyles) << "cannot restore a style icon:" << iconName;
}

Result<QString> storedName(const QString& name) {
  auto hex = HexEncrypt(name, FieldKey());
  if (!hex) return Result<QString>::fail(hex.error());
  return Result<QString>::ok(*hex);
}

bool sameFile(const QString& a, const QString& b) {
  const QString ca = QFileInfo(a).canonicalFilePath();
  // A path that does not exist has an empty canonical path, so two missing files never count as
  // the same file.
  return !ca.isEmpty() && ca == QFileInfo(b).canonicalFilePath();
}

// Copies the chosen picture to `target`, replacing what is there; the old file stays until the
// copy is complete.
bool copyPicture(const QString& source, const QString& target) {
  QFile in(source);
  if (!in.open(QIODevice::ReadOnly)) return false;
  // The whole source is read before the target is opened, and QSaveFile replaces the target only
  // on commit, so a failed write leaves the old picture in place.
  const QByteArray bytes = in.readAll();
  if (!EnsureFolderOf(target)) return false;
  QSaveFile out(target);
  return out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size() && out.commit();
}

QByteArray readFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

DayStyleSaveOutcome refuse(QString message, bool focusName) {
  DayStyleSaveOutcome out;
  out.message = std::move(message);
  out.focusName = focusName;
  return out;
}

}  // namespace

StyleColour StyleColour::fromRgb(int red, int green, int blue) {
  // Red goes in the low byte and blue in the high byte: fromRgb(255, 0, 0) gives 0x0000FF, the
  // value clRed has in the table. Each component is masked to 8 bits, so 256 becomes 0.
  return StyleColour{quint32(red & 0xFF) | (quint32(green & 0xFF) << 8) | (quint32(blue & 0xFF) << 16)};
}

std::optional<StyleColour> ParseStyleColour(const QString& text) {
  const QString t = text.trimmed();
  if (t.isEmpty()) return std::nullopt;
  // Names are matched without regard to case, and before any number is tried, so "CLRED" gives
  // 0x0000FF.
  for (const NamedColour& c : kNamedColours) {
    if (t.compare(QLatin1String(c.name), Qt::CaseInsensitive) == 0) return StyleColour{c.value};
  }
  bool ok = false;
  qint64 v = 0;
  if (t.startsWith(u'$')) {
    v = t.mid(1).toLongLong(&ok, 16);
  } else if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
    v = t.mid(2).toLongLong(&ok, 16);
  } else {
    // A "$" or "0x" prefix means hexadecimal; anything else is read as decimal. Text with trailing
    // characters makes toLongLong fail, which yields nullopt.
    v = t.toLongLong(&ok, 10);
  }
  // A 32-bit value, signed (negative decimals) or not.
  if (!ok || v < -2147483648LL || v > 0xFFFFFFFFLL) return std::nullopt;
  // Negative values wrap to their 32-bit form: "-1" gives 0xFFFFFFFF. "$100000000" is over the
  // range and is refused above.
  return StyleColour{quint32(v & 0xFFFFFFFF)};
}

QString StyleColourText(StyleColour colour) {
  for (const NamedColour& c : kNamedColours) {
    // Only canonical names are written, so 0xC0C0C0 becomes "clSilver". A value not in the table
    // becomes "$" followed by eight upper-case hex digits: 0x123456 gives "$00123456".
    if (c.canonical && c.value == colour.value) return QLatin1String(c.name);
  }
  return u'$' + QStringLiteral("%1").arg(colour.value, 8, 16, QLatin1Char('0')).toUpper();
}

QString StyleFolder(const AppPaths& paths) { return paths.file(QStringLiteral("res/style/")); }

QString StyleIconPath(const AppPaths& paths, const DayStyle& style) {
  const QString folder = StyleFolder(paths);
  if (isPlainFileName(style.iconName) && QFileInfo(folder + style.iconName).isFile()) return folder + style.iconName;
  return folder + QString::fromUtf16(kDefaultStyleIcon);
}

bool StyleIconShown(const QString& iconPath) { return LowerExtension(iconPath) == u"ico"; }

Result<QList<DayStyle>> LoadDayStyles(db::Database& db) {
  QList<DayStyle> styles;
  // Rows come back in id order, and the indices StylePosition returns follow that order.
  const Status st = db.forEach(QStringLiteral("SELECT * FROM daystyle ORDER BY id"), {}, [&](const db::Row& row) {
    styles << styleFromRow(row);
    return true;
  });
  if (!st) return Result<QList<DayStyle>>::fail(st.error());
  return Result<QList<DayStyle>>::ok(std::move(styles));
}

Result<QList<DayStyle>> ReloadStyles(db::Database& db, const AppPaths& paths) {
  auto styles = LoadDayStyles(db);
  if (!styles) return styles;
  const QString folder = StyleFolder(paths);
  // Icon files are restored for every loaded style before the list is returned. A restore failure
  // is only logged and does not fail the load.
  for (const DayStyle& s : *styles) restoreIconFile(folder, s.iconName, s.icon);
  return styles;
}

std::optional<int> StylePosition(const QList<DayStyle>& styles, int id) {
  for (int i = 0; i < styles.size(); ++i) {
    if (styles.at(i).id == id) return i;
  }
  return std::nullopt;
}

StyleDeleteCheck CheckDeleteStyle(const DayStyle& style) {
  if (style.systemDefined) return {false, QString::fromUtf16(kBuiltInStyleNotDeletable)};
  return {true, QString::fromUtf16(kDeleteStyleQuestion)};
}

Status DeleteDayStyle(db::Database& db, int id) {
  return db.transaction([&]() -> Status {
    // The built-in check and the delete run in one transaction, so the row cannot change between
    // them. A null value means no row has that id.
    auto builtIn = db.scalar(QStringLiteral("SELECT systemdef FROM daystyle WHERE id = ?"), {id});
    if (!builtIn) return Status::fail(builtIn.error());
    if (builtIn->isNull()) return Status::fail(QStringLiteral("没有这个日历类型。"));
    if (builtIn->toLongLong() != 0) return Status::fail(QString::fromUtf16(kBuiltInStyleNotDeletable));
    return db.exec(QStringLiteral("DELETE FROM daystyle WHERE id = ?"), {id});
  });
}

QString DuplicateStyleNameMessage(const QString& name, bool editing) {
  if (editing) return QStringLiteral("新建日历名称\"") + name + QStringLiteral("已经存在,请重新输入！");
  return QStringLiteral("新建日历名称 \"") + name + QStringLiteral("\" 已经存在,请重新输入！");
}

DayStyleSaveOutcome SaveDayStyle(db::Database& db, const AppPaths& paths, const DayStyleEdit& edit) {
  const QString name = edit.name.trimmed();
  const bool editing = edit.id.has_value();
  // The name is trimmed before every check and is stored trimmed. An empty name is refused with
  // focus on the name field.
  if (name.isEmpty()) return refuse(QString::fromUtf16(kEmptyStyleName), true);

  auto styles = LoadDayStyles(db);
  if (!styles) return refuse(QString::fromUtf16(kStyleSaveFailed), false);
  const DayStyle* current = nullptr;
  // The style being edited is skipped, so keeping its own name is not a duplicate. Names are
  // compared exactly, so "Work" and "work" can both exist.
  for (const DayStyle& s : *styles) {
    if (editing && s.id == *edit.id) {
      current = &s;
      continue;
    }
    if (s.name == name) return refuse(DuplicateStyleNameMessage(name, editing), true);
  }
  // An edit whose id is no longer among the rows fails before any file is touched.
  if (editing && !current) return refuse(QString::fromUtf16(kStyleSaveFailed), false);

  // The picture: a newly chosen one is copied under the style's name; an edited style keeps its
  // own file (written back from its row first if it went missing); a missing file means the
  // default icon.
  const QString folder = StyleFolder(paths);
  QString picture;
  if (!edit.chosenPicture.isEmpty()) {
    const QString ext = QFileInfo(edit.chosenPicture).suffix();
    // The picture is named after the style and keeps the chosen file's suffix: a style "a/b" with
    // "x.png" gives "a_b.png" in the style folder. A failed copy is only logged, and the existence
    // check below then falls back to the default icon.
    picture = folder + fileNameStem(name) + (ext.isEmpty() ? QString() : u'.' + ext);
    if (!sameFile(edit.chosenPicture, picture) && !copyPicture(edit.chosenPicture, picture))
      qCWarning(lcStyles) << "cannot copy the chosen style picture";
  } else if (current && isPlainFileName(current->iconName)) {
    restoreIconFile(folder, current->iconName, current->icon);
    picture = folder + current->iconName;
  }
  // Every branch ends with the path of an existing file or of the default icon. Its bytes go into
  // the row, so the file can be written back later if it disappears.
  if (picture.isEmpty() || !QFileInfo(picture).isFile()) picture = folder + QString::fromUtf16(kDefaultStyleIcon);
  const QString iconName = FileNameOf(picture);
  const QByteArray iconBytes = readFile(picture);

  const int limit = db::TextLimit(QStringLiteral("daystyle"), QStringLiteral("myimg"));
  // A file name longer than the myimg column's limit refuses the save; a limit of zero or less is
  // treated as no limit.
  if (limit > 0 && iconName.size() > limit) return refuse(QString::fromUtf16(kStyleSaveFailed), false);
  auto cipher = storedName(name);
  if (!cipher) return refuse(QString::fromUtf16(kStyleSaveFailed), false);
  const QString colourText = StyleColourText(edit.colour);

  int id = editing ? *edit.id : 0;
  const Status st = db.transaction([&]() -> Status {
    if (editing) {
      if (Status s = db.exec(QStringLiteral("UPDATE daystyle SET myname = ?, mycolor = ?, myimg = ?, selected = 1, "
                                            "img = ? WHERE id = ?"),
                             {*cipher, colourText, iconName, iconBytes, id});
          !s)
        return s;
      // changes() shows whether the UPDATE hit a row. Zero means the style was deleted after it
      // was loaded, and the transaction then fails.
      return db.changes() == 1 ? Status::ok() : Status::fail(QStringLiteral("the style is gone"));
    }
    auto top = db.scalar(QStringLiteral("SELECT max(id) FROM daystyle"));
    if (!top) return Status::fail(top.error());
    // A new id is one above the largest id, or 1 in an empty table. It is taken inside the same
    // transaction as the insert.
    id = top->isNull() ? 1 : int(top->toLongLong()) + 1;
    return db.exec(QStringLiteral("INSERT INTO daystyle (id, myname, mycolor, myimg, selected, systemdef, username, "
                                  "img) VALUES (?, ?, ?, ?, 1, 0, '', ?)"),
                   {id, *cipher, colourText, iconName, iconBytes});
  });
  // Any transaction failure, including a style that vanished during editing, shows the generic
  // save failure, while the detail goes to the log.
  if (!st) {
    qCWarning(lcStyles) << "saving a day style failed:" << st.error();
    return refuse(QString::fromUtf16(kStyleSaveFailed), false);
  }
  DayStyleSaveOutcome out;
  out.ok = true;
  out.id = id;
  return out;
}

}  // namespace velora
