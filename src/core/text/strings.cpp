/*
 * Text helpers. ReplaceAll matches on an ASCII-lower-cased copy when case is ignored, but copies
 * its pieces from the original text. SplitByChar cuts at one character. The control-character
 * check and the cleaner share one predicate, so what is refused on save is exactly what is
 * stripped on import.
 */
#include "text/strings.h"

#include <algorithm>

namespace velora {

namespace {

// Only A–Z change. Every other code unit, non-ASCII letters included, comes back as given, so
// lengths never change.
QChar asciiLower(QChar c) {
  const char16_t u = c.unicode();
  return (u >= u'A' && u <= u'Z') ? QChar(char16_t(u + (u'a' - u'A'))) : c;
}

QString asciiLower(const QString& s) {
  QString out = s;
  for (QChar& c : out) c = asciiLower(c);
  return out;
}

}  // namespace

QString ReplaceAll(const QString& text, const QString& find, const QString& replacement, bool caseSensitive) {
  if (find.isEmpty() || text.isEmpty()) return text;
  // Both cases compare plain code units: lower-casing only ASCII keeps lengths and positions equal.
  const QString haystack = caseSensitive ? text : asciiLower(text);
  const QString needle = caseSensitive ? find : asciiLower(find);
  QString out;
  qsizetype from = 0;
  for (;;) {
    const qsizetype at = haystack.indexOf(needle, from, Qt::CaseSensitive);
    if (at < 0) break;
    // Pieces are copied from `text`, not `haystack`, so unmatched parts keep their case: "aXa"
    // with "x", case ignored, gives "a" + replacement + "a".
    out.append(QStringView(text).sliced(from, at - from));
    out.append(replacement);
    from = at + needle.size();
  }
  // `from` is still 0 only when nothing matched, since any match moves it past a non-empty needle;
  // the input is then returned as is.
  if (from == 0) return text;
  out.append(QStringView(text).sliced(from));
  return out;
}

bool SplitByChar(const QString& text, QStringList& list, QChar separator) {
  list.clear();
  if (text.isEmpty()) return false;
  const bool blank = separator == u' ';
  qsizetype start = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] != separator) continue;
    // A blank at index 0 still yields an empty first piece, while "a  b" gives ["a", "b"] because
    // the second blank only moves `start`.
    if (blank && i > 0 && text[i - 1] == u' ') {
      start = i + 1;  // a blank after a blank: skipped, no empty piece
      continue;
    }
    list.append(text.mid(start, i - start));
    start = i + 1;
  }
  list.append(text.mid(start));
  return true;
}

namespace {
bool isRefusedControl(QChar c) {
  const char16_t u = c.unicode();
  return (u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r') || (u >= 0x7F && u <= 0x9F);
}
}  // namespace

QString ControlCharacterProblem(const QString& text, const QString& caption) {
  if (std::any_of(text.begin(), text.end(), isRefusedControl)) return caption + QStringLiteral("不能包含控制字符！");
  return {};
}

QString WithoutControlCharacters(QString text) {
  text.removeIf(isRefusedControl);
  return text;
}

}  // namespace velora
