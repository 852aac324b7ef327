#pragma once
// Rich text (RTF 1) for the article library: a writer for plain paragraphs, a reader that turns
// rich text back into plain text, and a formatted document model that reads and writes every
// paragraph and character format the article editor offers. Bodies use the Chinese code page 936: GBK characters are written
// as GB18030 \'xx byte escapes, anything outside GBK as \uN with a "?" fallback.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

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

// Character formats of one run. Sizes are in half points, as RTF counts them; a colour is 0xRRGGBB,
// none meaning the automatic (default) colour.
struct RtfCharFormat {
  QString font;  // empty: the document's default font
  int halfPoints = 24;
  std::optional<quint32> color;
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool strike = false;
  bool operator==(const RtfCharFormat&) const = default;
};

struct RtfRun {
  QString text;  // U+2028 stands for a line break inside the paragraph (\line)
  RtfCharFormat format;
  bool operator==(const RtfRun&) const = default;
};

enum class RtfAlign { Left, Center, Right, Justify };

struct RtfParagraph {
  RtfAlign align = RtfAlign::Left;
  bool bullet = false;
  int firstIndentTwips = 0;  // \fi, negative for a hanging indent
  int leftIndentTwips = 0;   // \li
  QList<RtfRun> runs;        // adjacent runs differ in format
  RtfCharFormat mark;        // the paragraph mark's format: what an empty paragraph is typed in
  QString text() const;
  bool operator==(const RtfParagraph&) const = default;
};

struct RtfDocument {
  QList<RtfParagraph> paragraphs;
  bool operator==(const RtfDocument&) const = default;
};

// Every paragraph ends with \par; fonts go into the font table with the Chinese charset, colours
// into the colour table. Bullets are written as rich-text boxes write them (\pntext and \pn).
QByteArray WriteRtf(const RtfDocument& document);
// The formats above from rich text; what the model does not hold (tables, pictures, styles) is
// dropped, keeping its text. Plain text gives one default paragraph per line.
RtfDocument ReadRtf(const QByteArray& bytes);

// Whether the bytes look like rich text ("{\rtf" after optional blanks).
bool IsRtf(const QByteArray& bytes);

}  // namespace velora
