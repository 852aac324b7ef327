#pragma once
// Rich text (RTF 1) for the article library: a writer for plain paragraphs and a reader that turns
// rich text back into plain text. Bodies use the Chinese code page 936: GBK characters are written
// as GB18030 \'xx byte escapes, anything outside GBK as \uN with a "?" fallback.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace velora {

struct RtfOptions {
  QString fontName = QStringLiteral("宋体");
  int fontHalfPoints = 21;       // 10.5 pt
  int firstLineIndentTwips = 0;  // 420 twips ≈ two CJK characters at 10.5 pt
};

// One \par per paragraph. Inside a paragraph a line feed becomes \line and a tab \tab; other
// control characters are dropped.
QByteArray PlainTextToRtf(const QStringList& paragraphs, const RtfOptions& options = {});

// Paragraphs come back joined by "\n" (the last paragraph mark adds none). Font tables, colour
// tables, pictures and other destinations are skipped. Bytes from \'xx escapes (and raw 8-bit
// text) are decoded with the code page of the current font's charset, else of \ansicpg: 936 and
// 54936 as GB18030, 65001 as UTF-8, anything else as Latin-1. Text that does not start with
// "{\rtf" is returned as GB18030 plain text, which is how the rich-text box loads plain files.
QString RtfToPlainText(const QByteArray& rtf);

// Whether the bytes look like rich text ("{\rtf" after optional blanks).
bool IsRtf(const QByteArray& bytes);

}  // namespace velora
