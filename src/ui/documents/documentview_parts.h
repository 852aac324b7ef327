#pragma once
// What the parts of DocumentView (documentview*.cpp) share; no other file includes it.

#include <QDateTime>
#include <QString>

namespace velora::ui {

namespace {

inline QString S(const char16_t* s) { return QString::fromUtf16(s); }

constexpr int kFolderKind = 1;
constexpr int kArticleKind = 2;

inline QString timeText(const QDateTime& t) { return t.isValid() ? t.toString(QStringLiteral("yyyy年MM月dd日 HH:mm:ss")) : QString(); }

inline QString kindText(int kind) { return kind == kArticleKind ? QStringLiteral("文章") : QStringLiteral("文件夹"); }

const QString kHtmlFilter = QStringLiteral("HTML (*.html *.htm)");
// Besides the two kinds the word processor of old took, the converter reads docx and odt too.
const QString kWordFilter = QStringLiteral("Word (*.doc *.rtf *.docx *.odt)");

}  // namespace

}  // namespace velora::ui
