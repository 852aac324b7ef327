#pragma once
// A small INI reader/writer: [Section] and key=value lines, looked up without regard to letter case
// (as the Windows profile routines do), comments and unknown lines kept as they are on save.

#include "common/result.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace velora {

class IniFile {
 public:
  IniFile() = default;
  explicit IniFile(QString path);  // reads the file when it exists

  // Larger files are refused rather than read.
  static constexpr qint64 kMaxIniBytes = 1024 * 1024;

  const QString& path() const { return path_; }
  bool existed() const { return existed_; }
  // Set when the file exists but is not read (not a regular file, too large); save() then refuses.
  const QString& error() const { return error_; }

  std::optional<QString> value(const QString& section, const QString& key) const;
  void setValue(const QString& section, const QString& key, const QString& value);
  bool removeKey(const QString& section, const QString& key);
  QStringList sections() const;
  QStringList keys(const QString& section) const;

  // Written through a temporary file and renamed, so a failed write leaves the old file whole.
  Status save() const;
  QString toText() const;
  void parse(const QString& text);

 private:
  struct Line {
    QString text;     // the line as read, for comments and blank lines
    QString section;  // for a section header
    QString key;      // for a key line
    QString value;
    enum Kind { Other, Section, Key } kind = Other;
  };
  int findSection(const QString& section) const;
  int findKey(int sectionLine, const QString& key) const;

  QString path_;
  bool existed_ = false;
  QString error_;
  QList<Line> lines_;
};

}  // namespace velora
