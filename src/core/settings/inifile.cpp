/*
 * Reads an INI file into a list of lines, one entry per text line, so that comments, blank lines
 * and unknown lines are written back untouched. Lookups walk that list: findSection finds the
 * header, and findKey scans the lines after it up to the next header. setValue and removeKey edit
 * the list in place, and toText and save write it out again line by line. A file refused at
 * construction sets error_, and save then refuses to overwrite it.
 */
#include "settings/inifile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringConverter>
#include <QTextStream>

namespace velora {

IniFile::IniFile(QString path) : path_(std::move(path)) {
  const QFileInfo info(path_);
  // A missing file leaves existed_ false and error_ empty, so save() creates it. A dangling
  // symlink still goes on, fails isFile, and is refused.
  if (!info.exists() && !info.isSymLink()) return;
  // A pipe or device would block the read, and a huge file eat memory: neither is a settings file.
  if (!info.isFile()) {
    error_ = QStringLiteral("设置文件不是普通文件：") + path_;
    return;
  }
  if (info.size() > kMaxIniBytes) {
    error_ = QStringLiteral("设置文件过大（超过 1 MB）：") + path_;
    return;
  }
  QFile f(path_);
  if (f.open(QIODevice::ReadOnly)) {
    existed_ = true;
    // The size was checked above, and reading at most one byte past the limit keeps memory bounded
    // even if the file grew in the meantime.
    QByteArray bytes = f.read(kMaxIniBytes + 1);
    // A UTF-8 byte-order mark is dropped so that it does not become part of the first section name
    // or key.
    if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
    parse(QString::fromUtf8(bytes));
  }
}

void IniFile::parse(const QString& text) {
  lines_.clear();
  // Splitting on '\n' and chopping a trailing '\r' accepts both LF and CRLF files. toText writes
  // LF only.
  const QStringList raw = text.split(u'\n');
  for (int i = 0; i < raw.size(); ++i) {
    QString lineText = raw[i];
    if (lineText.endsWith(u'\r')) lineText.chop(1);
    // "a=1\n" splits into "a=1" and "". The trailing empty piece is dropped, so a save does not
    // add one blank line per load and save.
    if (i == raw.size() - 1 && lineText.isEmpty()) break;  // the final newline
    Line line;
    line.text = lineText;
    const QString t = lineText.trimmed();
    // Only a trimmed line that both starts with '[' and ends with ']' counts as a header. "[ SYS
    // ]" becomes the section "SYS".
    if (t.startsWith(u'[') && t.endsWith(u']')) {
      line.kind = Line::Section;
      line.section = t.mid(1, t.size() - 2).trimmed();
    } else if (!t.startsWith(u';') && !t.startsWith(u'#') && t.contains(u'=')) {
      // The split is at the first '=', so "url=a=b" gives the key "url" and the value "a=b". A
      // line starting with ';' or '#' stays a comment even when it holds '='.
      const qsizetype eq = lineText.indexOf(u'=');
      line.kind = Line::Key;
      line.key = lineText.left(eq).trimmed();
      line.value = lineText.mid(eq + 1).trimmed();
    }
    lines_.append(line);
  }
}

// Only the first matching header is found, so keys under a later header with the same name are
// neither read nor written.
int IniFile::findSection(const QString& section) const {
  for (int i = 0; i < lines_.size(); ++i)
    if (lines_[i].kind == Line::Section && lines_[i].section.compare(section, Qt::CaseInsensitive) == 0) return i;
  return -1;
}

// The scan starts after the header and stops at the next header. The first key that matches
// without regard to case wins.
int IniFile::findKey(int sectionLine, const QString& key) const {
  for (int i = sectionLine + 1; i < lines_.size() && lines_[i].kind != Line::Section; ++i)
    if (lines_[i].kind == Line::Key && lines_[i].key.compare(key, Qt::CaseInsensitive) == 0) return i;
  return -1;
}

std::optional<QString> IniFile::value(const QString& section, const QString& key) const {
  const int s = findSection(section);
  if (s < 0) return std::nullopt;
  const int k = findKey(s, key);
  if (k < 0) return std::nullopt;
  return lines_[k].value;
}

void IniFile::setValue(const QString& section, const QString& key, const QString& value) {
  // A value is one line: a line break would turn the rest into a key of its own.
  QString v = value;
  v.replace(u'\r', u' ').replace(u'\n', u' ');
  int s = findSection(section);
  if (s < 0) {
    // A new section is placed at the end, after one blank line unless the file is empty or already
    // ends in a blank line.
    if (!lines_.isEmpty() && !lines_.last().text.trimmed().isEmpty()) lines_.append(Line{});
    Line header;
    header.kind = Line::Section;
    header.section = section;
    header.text = u'[' + section + u']';
    lines_.append(header);
    s = int(lines_.size()) - 1;
  }
  const int k = findKey(s, key);
  if (k >= 0) {
    lines_[k].value = v;
    // Rewriting text drops the line's original spacing around '='. The key keeps its stored
    // spelling, not the caller's.
    lines_[k].text = lines_[k].key + u'=' + v;
    return;
  }
  // The new key goes after the section's last line. Trailing blank lines are then stepped back
  // over, so that "[A]\nx=1\n\n[B]" gets the key before the blank line that comes before [B].
  int insertAt = s + 1;
  while (insertAt < lines_.size() && lines_[insertAt].kind != Line::Section) ++insertAt;
  // Keep a blank line that separates sections after the new key.
  while (insertAt > s + 1 && lines_[insertAt - 1].kind == Line::Other && lines_[insertAt - 1].text.trimmed().isEmpty())
    --insertAt;
  Line line;
  line.kind = Line::Key;
  line.key = key;
  line.value = v;
  line.text = key + u'=' + v;
  lines_.insert(insertAt, line);
}

bool IniFile::removeKey(const QString& section, const QString& key) {
  const int s = findSection(section);
  if (s < 0) return false;
  const int k = findKey(s, key);
  if (k < 0) return false;
  // Only the line is dropped; the section header stays, even when it is left empty.
  lines_.removeAt(k);
  return true;
}

QStringList IniFile::sections() const {
  QStringList out;
  for (const Line& l : lines_)
    if (l.kind == Line::Section) out << l.section;
  return out;
}

QStringList IniFile::keys(const QString& section) const {
  QStringList out;
  const int s = findSection(section);
  if (s < 0) return out;
  for (int i = s + 1; i < lines_.size() && lines_[i].kind != Line::Section; ++i)
    if (lines_[i].kind == Line::Key) out << lines_[i].key;
  return out;
}

QString IniFile::toText() const {
  QString out;
  // Each line, blank ones too, ends in '\n', so a saved file always ends with a newline.
  for (const Line& l : lines_) out += l.text + u'\n';
  return out;
}

// With no path set (a default-constructed file), nothing can be written.
Status IniFile::save() const {
  if (path_.isEmpty()) return Status::fail(QStringLiteral("没有设置文件路径"));
  if (!error_.isEmpty()) return Status::fail(error_);  // never replace what could not be read
  QSaveFile f(path_);
  if (!f.open(QIODevice::WriteOnly)) return Status::fail(f.errorString());
  // The remembered login lives here.
  f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  f.write(toText().toUtf8());
  // Until commit nothing replaces the old file. A failed write leaves it as it was.
  if (!f.commit()) return Status::fail(f.errorString());
  return Status::ok();
}

}  // namespace velora
