#pragma once
// Pinyin initials of Chinese text, from the GB2312 code of each character: level-one characters are
// ordered by sound in GB2312, so ranges of codes give their initials; level-two ones use a table.

#include <QByteArray>
#include <QString>

namespace velora {

inline constexpr int kLevelTwoInitialCount = 3008;
// One initial per level-two character (zones 56-87, 94 positions each, in code order): A-Z without
// I, U and V, or "[" for a stroke or radical form that has no initial of its own. Generated.
extern const char LevelTwoInitials[kLevelTwoInitialCount + 1];

// The initial of one double-byte GB2312/GBK character: a letter, "[" (see above) or "?" for anything
// that is no GB2312 Chinese character (symbols, and GBK characters outside GB2312). A one-byte input comes
// back as it is (an empty one as empty); bytes after the second are ignored.
QString PinyinInitial(const QByteArray& twoBytes);

// The initials of the leading run of double-byte characters of the text's GB18030 form, after
// trimming: "张三abc" gives "ZS", "abc张三" gives "".
QString PinyinInitials(const QString& text);

}  // namespace velora
