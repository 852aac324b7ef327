#include "text/pinyin.h"

#include "text/gb18030.h"

namespace velora {

namespace {

struct LetterRange {
  int last;  // the last zone-and-position code of the letter
  char letter;
};

// Level-one characters (codes 1601-5589) by pronunciation: each letter runs up to its `last`.
constexpr LetterRange kLevelOne[] = {
    {1636, 'A'}, {1832, 'B'}, {2077, 'C'}, {2273, 'D'}, {2301, 'E'}, {2432, 'F'}, {2593, 'G'}, {2786, 'H'},
    {3105, 'J'}, {3211, 'K'}, {3471, 'L'}, {3634, 'M'}, {3721, 'N'}, {3729, 'O'}, {3857, 'P'}, {4026, 'Q'},
    {4085, 'R'}, {4389, 'S'}, {4557, 'T'}, {4683, 'W'}, {4924, 'X'}, {5248, 'Y'}, {5589, 'Z'}};

char initialOf(unsigned char hi, unsigned char lo) {
  // GB2312 positions use trail bytes A1-FE only. A GBK character outside GB2312 with a lower trail
  // byte would otherwise compute to a code inside the ranges below and get an arbitrary letter.
  if (lo < 0xA1 || lo > 0xFE) return '?';
  const int code = (hi - 160) * 100 + (lo - 160);
  if (code >= 1601 && code <= 5589) {
    for (const LetterRange& r : kLevelOne)
      if (code <= r.last) return r.letter;
  }
  const int index = (hi - 216) * 94 + (lo - 160);
  if (index >= 1 && index <= kLevelTwoInitialCount) return LevelTwoInitials[index - 1];
  return '?';
}

}  // namespace

QString PinyinInitial(const QByteArray& twoBytes) {
  if (twoBytes.size() < 2) return QString::fromLatin1(twoBytes);
  return QString(QLatin1Char(initialOf(static_cast<unsigned char>(twoBytes[0]), static_cast<unsigned char>(twoBytes[1]))));
}

QString PinyinInitials(const QString& text) {
  QByteArray bytes = toGb18030(text);
  // Trim as the legacy text did, on bytes up to the blank; inside a GB18030 character no byte is that low.
  qsizetype begin = 0;
  qsizetype end = bytes.size();
  while (begin < end && static_cast<unsigned char>(bytes[begin]) <= ' ') ++begin;
  while (end > begin && static_cast<unsigned char>(bytes[end - 1]) <= ' ') --end;
  if (begin == end) return {};
  bytes = bytes.mid(begin, end - begin);
  // The appended "0" pairs a stray last byte, so every pair has two bytes to read.
  bytes.append('0');
  QString out;
  const qsizetype pairs = bytes.size() / 2;
  out.reserve(pairs);
  for (qsizetype i = 0; i < pairs; ++i) {
    const auto hi = static_cast<unsigned char>(bytes[2 * i]);
    if (hi < 128) break;
    out.append(QLatin1Char(initialOf(hi, static_cast<unsigned char>(bytes[2 * i + 1]))));
  }
  return out;
}

}  // namespace velora
