#pragma once
// The article editor's document in and out of the RTF document model: what the editor's toolbar
// can set (fonts, sizes, colours, bold, italic, underline, strike-out, alignment, bullets, first
// line and left indents) maps one to one; anything else a paste brings in is dropped on saving.

#include "formats/rtf.h"

class QTextDocument;

namespace velora::ui {

// Replaces the document's content; the undo history starts afresh.
void LoadRtfDocument(const RtfDocument& rtf, QTextDocument& document);
RtfDocument SaveRtfDocument(const QTextDocument& document);

// The stored bytes straight into and out of the editor's document.
void LoadRtfBytes(const QByteArray& bytes, QTextDocument& document);
QByteArray SaveRtfBytes(const QTextDocument& document);

}  // namespace velora::ui
