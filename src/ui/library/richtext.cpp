/*
 * Converts between the RTF paragraph and run model and a QTextDocument, in both directions.
 * Loading walks the paragraphs in order and turns each into a block. The block gets the
 * paragraph's alignment and indents, and the character format of its first run, or of its mark
 * when it has no runs. Consecutive bullet paragraphs are grouped into one disc list before the
 * runs are inserted. Saving walks the blocks and their fragments and merges neighbouring fragments
 * of equal format into one run; an empty paragraph keeps the block's character format as its mark.
 * The byte functions only chain these two with ReadRtf and WriteRtf.
 */
#include "ui/library/richtext.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <cmath>

namespace velora::ui {

namespace {

// Document units are pixels at 96 dpi: 15 twips each.
constexpr double kTwipsPerUnit = 15.0;

// Starts from the document's default font, so an empty font name keeps the default family. A size
// of 0 or less falls back to 24 half-points, which is 12 pt; 21 half-points gives 10.5 pt.
QTextCharFormat charFormatOf(const RtfCharFormat& f, const QTextDocument& document) {
  QTextCharFormat c;
  QFont font = document.defaultFont();
  if (!f.font.isEmpty()) font.setFamilies({f.font});
  font.setPointSizeF((f.halfPoints > 0 ? f.halfPoints : 24) / 2.0);
  font.setBold(f.bold);
  font.setItalic(f.italic);
  font.setUnderline(f.underline);
  font.setStrikeOut(f.strike);
  c.setFont(font);
  // The stored colour is 24-bit RGB. OR-ing in 0xFF000000 sets the alpha byte to opaque, since a
  // QRgb with alpha 0 would paint nothing.
  if (f.color) c.setForeground(QColor(QRgb(0xFF000000u | *f.color)));
  return c;
}

// resolve() fills in whatever the character format leaves unset from the default font. The size
// falls back to the default font's point size, and then to 24 half-points when neither has a
// positive point size (a pixel-sized font reports -1). For example, 10.3 pt becomes lround(20.6),
// which is 21.
RtfCharFormat rtfFormatOf(const QTextCharFormat& c, const QTextDocument& document) {
  const QFont font = c.font().resolve(document.defaultFont());
  RtfCharFormat f;
  f.font = font.families().value(0, font.family());
  const double points = font.pointSizeF() > 0 ? font.pointSizeF() : document.defaultFont().pointSizeF();
  f.halfPoints = points > 0 ? int(std::lround(points * 2)) : 24;
  // Any weight from DemiBold up is saved as bold, so semi-bold pasted text is bold after the next
  // load.
  f.bold = font.weight() >= QFont::DemiBold;
  f.italic = font.italic();
  f.underline = font.underline();
  f.strike = font.strikeOut();
  // A colour is written only for an explicit, non-empty foreground brush; its alpha is masked off.
  // Without one the colour stays unset, and loading then keeps the default text colour.
  if (c.hasProperty(QTextFormat::ForegroundBrush) && c.foreground().style() != Qt::NoBrush)
    f.color = quint32(c.foreground().color().rgb() & 0xFFFFFF);
  return f;
}

QTextBlockFormat blockFormatOf(const RtfParagraph& p) {
  QTextBlockFormat b;
  switch (p.align) {
    case RtfAlign::Center: b.setAlignment(Qt::AlignHCenter); break;
    case RtfAlign::Right: b.setAlignment(Qt::AlignRight); break;
    case RtfAlign::Justify: b.setAlignment(Qt::AlignJustify); break;
    case RtfAlign::Left: b.setAlignment(Qt::AlignLeft); break;
  }
  // A bullet's hanging indent is the list's own.
  if (!p.bullet) {
    // Twips are turned into document units: 360 twips is 24 px, and -360 twips gives a hanging
    // first line of -24 px.
    b.setTextIndent(p.firstIndentTwips / kTwipsPerUnit);
    b.setLeftMargin(p.leftIndentTwips / kTwipsPerUnit);
  }
  return b;
}

}  // namespace

void LoadRtfDocument(const RtfDocument& rtf, QTextDocument& document) {
  // Undo is switched off while the document is rebuilt, so the load never becomes undoable steps.
  // The caller's setting is put back afterwards, and the document starts unmodified.
  const bool undo = document.isUndoRedoEnabled();
  document.setUndoRedoEnabled(false);
  document.clear();
  QTextCursor cursor(&document);
  QTextList* list = nullptr;
  for (qsizetype i = 0; i < rtf.paragraphs.size(); ++i) {
    const RtfParagraph& p = rtf.paragraphs.at(i);
    // The block's character format sets how an empty paragraph looks and what typing at its start
    // gets, so it follows the first run when there is one.
    const QTextCharFormat mark = charFormatOf(p.runs.isEmpty() ? p.mark : p.runs.first().format, document);
    // clear() leaves one empty block behind. The first paragraph reuses it, because inserting a
    // block would leave a blank line at the top.
    if (i == 0) {
      cursor.setBlockFormat(blockFormatOf(p));
      cursor.setBlockCharFormat(mark);
    } else {
      cursor.insertBlock(blockFormatOf(p), mark);
    }
    // A bullet joins the open list. Any non-bullet paragraph ends that list, so the next bullet
    // after it starts a new one.
    if (p.bullet) {
      if (list)
        list->add(cursor.block());
      else
        list = cursor.createList(QTextListFormat::ListDisc);
    } else {
      list = nullptr;
    }
    for (const RtfRun& r : p.runs) cursor.insertText(r.text, charFormatOf(r.format, document));
  }
  document.setUndoRedoEnabled(undo);
  document.setModified(false);
}

RtfDocument SaveRtfDocument(const QTextDocument& document) {
  RtfDocument rtf;
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
    RtfParagraph p;
    const QTextBlockFormat b = block.blockFormat();
    // Only the horizontal bits count. Trailing is saved as right; left, leading or no alignment
    // keep RtfParagraph's default.
    const Qt::Alignment a = b.alignment() & Qt::AlignHorizontal_Mask;
    if (a & Qt::AlignHCenter)
      p.align = RtfAlign::Center;
    else if (a & (Qt::AlignRight | Qt::AlignTrailing))
      p.align = RtfAlign::Right;
    else if (a & Qt::AlignJustify)
      p.align = RtfAlign::Justify;
    // List items always get the same hanging indent of -360/360 twips (24 px), whatever the block
    // says, since loading ignores indents on bullets.
    if (block.textList()) {
      p.bullet = true;
      p.firstIndentTwips = -360;
      p.leftIndentTwips = 360;
    } else {
      p.firstIndentTwips = int(std::lround(b.textIndent() * kTwipsPerUnit));
      p.leftIndentTwips = int(std::lround(b.leftMargin() * kTwipsPerUnit));
    }
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment frag = it.fragment();
      if (!frag.isValid()) continue;
      QString text = frag.text();
      // Object replacement characters (embedded images and similar objects) are removed, so a
      // fragment holding only such objects adds no run.
      text.remove(QChar::ObjectReplacementCharacter);
      if (text.isEmpty()) continue;
      const RtfCharFormat f = rtfFormatOf(frag.charFormat(), document);
      // Neighbouring fragments of equal format are merged, so a format change that Qt splits and
      // then rejoins still yields a single run.
      if (!p.runs.isEmpty() && p.runs.last().format == f)
        p.runs.last().text += text;
      else
        p.runs.append(RtfRun{text, f});
    }
    // A mark is taken only for an empty paragraph, matching loading, which reads the mark only
    // when there are no runs.
    if (p.runs.isEmpty()) p.mark = rtfFormatOf(block.charFormat(), document);
    rtf.paragraphs.append(std::move(p));
  }
  return rtf;
}

void LoadRtfBytes(const QByteArray& bytes, QTextDocument& document) { LoadRtfDocument(ReadRtf(bytes), document); }

QByteArray SaveRtfBytes(const QTextDocument& document) { return WriteRtf(SaveRtfDocument(document)); }

}  // namespace velora::ui
