#pragma once
// The text side of a stored page: its charset, and finding and rewriting picture references
// without a browser (core has no DOM).

#include <QByteArray>
#include <QString>
#include <functional>

namespace velora::docs {

// Decodes page bytes by a byte-order mark, else the charset its <meta> declares, else by the whole
// page: GB18030 (older pages were written in the GBK code page) when the bytes are not valid UTF-8,
// or when they are valid in both and only the GB18030 reading looks like a page (see htmlpage.cpp).
QString DecodeHtmlPage(const QByteArray& bytes);

// UTF-8 bytes of the page with a declaration saying so: an existing charset declaration is changed
// to utf-8, otherwise one is put at the start of <head> (made when missing).
QByteArray EncodeHtmlPage(const QString& html);

// The file-name part of a picture reference: scanning back from the end, a "?" drops what was
// collected (the query), and the first "/" or "\" ends the name.
QString PictureNameOf(const QString& reference);

// Calls `map` with the decoded value of every <img src>, <body background> and style sheet url(...)
// (in style attributes and <style> blocks; not @import) and puts back what it returns; an unchanged
// value leaves the text as it was. `isBackground` is set for <body background> only.
using ReferenceMap = std::function<QString(const QString& value, bool isBackground)>;
QString RewritePictureReferences(const QString& html, const ReferenceMap& map);

// The text of <title>, entities of the common kind decoded; empty when there is none.
QString HtmlTitleOf(const QString& html);

}  // namespace velora::docs
