#pragma once
// The text side of a stored page: its charset, and finding and rewriting picture references
// without a browser (core has no DOM).

#include <QByteArray>
#include <QString>
#include <functional>

namespace velora::docs {

// Decodes page bytes by a byte-order mark, else the charset its <meta> declares, else UTF-8 when the
// bytes are valid UTF-8, else GB18030 (older pages were written in the GBK code page).
QString DecodeHtmlPage(const QByteArray& bytes);

// UTF-8 bytes of the page with a declaration saying so: an existing charset declaration is changed
// to utf-8, otherwise one is put at the start of <head> (made when missing).
QByteArray EncodeHtmlPage(const QString& html);

// The file-name part of a picture reference: scanning back from the end, a "?" drops what was
// collected (the query), and the first "/" or "\" ends the name.
QString PictureNameOf(const QString& reference);

// Calls `map` with the decoded value of every <img src> (and, when `body` is set, of the <body
// background> attribute) and puts back what it returns; an unchanged value leaves the tag as it was.
// `isBackground` tells the two apart.
using ReferenceMap = std::function<QString(const QString& value, bool isBackground)>;
QString RewritePictureReferences(const QString& html, const ReferenceMap& map);

// The text of <title>, entities of the common kind decoded; empty when there is none.
QString HtmlTitleOf(const QString& html);

}  // namespace velora::docs
