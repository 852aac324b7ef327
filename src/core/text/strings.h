#pragma once
// Small string helpers shared across the program.

#include <QChar>
#include <QString>
#include <QStringList>

namespace velora {

// Every occurrence of `find` replaced, scanning left to right over what is left after each
// replacement (a replacement is never rescanned). Without case sensitivity ASCII letters match
// either case; the copied text keeps its own case. An empty `find` changes nothing.
QString ReplaceAll(const QString& text, const QString& find, const QString& replacement, bool caseSensitive);

// Cuts `text` at every `separator`, keeping empty pieces; the last piece is always added. With a
// blank as separator a run of blanks counts as one. Returns false, with `list` empty, for empty text.
bool SplitByChar(const QString& text, QStringList& list, QChar separator);

// Empty when `text` holds no control character other than tab and line breaks; otherwise the
// message "<caption>不能包含控制字符！". Single-line fields (subjects, names, titles) are checked
// when saved: C0 controls, DEL and C1 controls (terminal escapes among them) would be stored raw
// and act on whatever shows them.
QString ControlCharacterProblem(const QString& text, const QString& caption);
// `text` without the characters ControlCharacterProblem objects to: what files of other programs
// bring into single-line fields is cleaned rather than refused, so the record still comes in.
QString WithoutControlCharacters(QString text);

}  // namespace velora
