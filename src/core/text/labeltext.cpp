/*
 * Splits label text into names and joins names back into text. ParseLabelText makes one pass over
 * the text, reading either a quoted or a bare name and then consuming the blanks and at most one
 * comma that follow it. For example, a, "b c",, yields "a", "b c", "" and "".
 */
#include "text/labeltext.h"

namespace velora {

namespace {
// NUL is not a separator; tab, newline and space are.
bool isSeparatorSpace(QChar c) { return c.unicode() >= 1 && c.unicode() <= 32; }
}  // namespace

QStringList ParseLabelText(const QString& text) {
  QStringList names;
  const qsizetype n = text.size();
  qsizetype i = 0;
  while (i < n && isSeparatorSpace(text[i])) ++i;
  while (i < n) {
    QString name;
    // An unclosed quote takes the rest of the text as the name.
    if (text[i] == u'"') {
      ++i;
      while (i < n) {
        if (text[i] == u'"') {
          if (i + 1 < n && text[i + 1] == u'"') {
            name += u'"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        name += text[i++];
      }
    } else {
      const qsizetype start = i;
      while (i < n && !isSeparatorSpace(text[i]) && text[i] != u',') ++i;
      name = text.mid(start, i - start);
    }
    names << name;
    while (i < n && isSeparatorSpace(text[i])) ++i;
    if (i < n && text[i] == u',') {
      ++i;
      // A comma that ends the text closes one more, empty, name.
      if (i == n) {
        names << QString();
        break;
      }
      while (i < n && isSeparatorSpace(text[i])) ++i;
    }
  }
  return names;
}

QString JoinLabelText(const QStringList& names) {
  QString out;
  // Every name, the last included, is followed by one blank; an empty list gives an empty string.
  for (const QString& name : names) out += name + u' ';
  return out;
}

}  // namespace velora
