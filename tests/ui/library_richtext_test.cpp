// The article editor's document through RTF: every format the editor's toolbar can set comes back
// from the stored bytes as it was, and so does every seeded article.

#include "ui/library/richtext.h"

#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextList>

#include "crypto/keys.h"
#include "storage/database.h"
#include "storage/schema.h"
#include "storage/template.h"
#include "ui_test_runner.h"
#include "test_text.h"

using namespace velora;
using namespace velora::ui;

namespace {


// F builds an RtfCharFormat from positional arguments: every flag defaults to off and the colour
// to none, so F(song, 21) is a plain run. halfPoints counts half points, so 21 means 10.5 pt and
// 48 means 24 pt.
RtfCharFormat F(const QString& font, int halfPoints, std::optional<quint32> color = std::nullopt, bool bold = false,
                bool italic = false, bool underline = false, bool strike = false) {
  RtfCharFormat f;
  f.font = font;
  f.halfPoints = halfPoints;
  f.color = color;
  f.bold = bold;
  f.italic = italic;
  f.underline = underline;
  f.strike = strike;
  return f;
}

// P builds one paragraph. A bullet paragraph always gets a hanging indent: first line -360 twips
// and left 360. In that case fi is ignored. Otherwise fi becomes the first-line indent and the
// left indent keeps its default. The round trip compares whole paragraphs, so these are the
// indents a bullet paragraph must come back with.
RtfParagraph P(QList<RtfRun> runs, RtfAlign align = RtfAlign::Left, bool bullet = false, int fi = 0) {
  RtfParagraph p;
  p.runs = std::move(runs);
  p.align = align;
  p.bullet = bullet;
  if (bullet) {
    p.firstIndentTwips = -360;
    p.leftIndentTwips = 360;
  } else {
    p.firstIndentTwips = fi;
  }
  return p;
}

}  // namespace

// Registering RtfDocument as a metatype lets QTest::addColumn and QFETCH carry whole documents in
// data rows.
Q_DECLARE_METATYPE(RtfDocument)

class LibraryRichTextTest : public QObject {
  Q_OBJECT

 private slots:
  // Each row is one document that must survive the trip unchanged. Together the rows cover every
  // run flag, colour, a second font and size, all four alignments, an indent, bullets broken by a
  // plain paragraph, and a paragraph that has only a mark.
  void documentRoundTrip_data() {
    QTest::addColumn<RtfDocument>("doc");
    const QString song = S(u"宋体");
    // This paragraph has no runs, so its mark format (bold, green, 16 pt) is the only thing that
    // can carry its formatting through.
    RtfParagraph empty;
    empty.mark = F(S(u"黑体"), 32, 0x00FF00, true);
    QTest::newRow("plain") << RtfDocument{{P({{S(u"你好"), F(song, 21)}})}};
    // Each run changes exactly one attribute against the plain 10.5 pt run, so a lost flag shows
    // up on its own. The last run combines a font, a size, a colour, bold and italic.
    QTest::newRow("formats") << RtfDocument{{P({{S(u"粗"), F(song, 21, {}, true)},
                                                {S(u"斜"), F(song, 21, {}, false, true)},
                                                {S(u"下划"), F(song, 21, {}, false, false, true)},
                                                {S(u"删除"), F(song, 21, {}, false, false, false, true)},
                                                {S(u"红"), F(song, 21, 0xFF0000)},
                                                {QStringLiteral("Arial 9"), F(QStringLiteral("Arial"), 18)},
                                                {S(u"大黑"), F(S(u"黑体"), 48, 0x123456, true, true)}})}};
    QTest::newRow("alignment and indent")
        << RtfDocument{{P({{S(u"中"), F(song, 21)}}, RtfAlign::Center), P({{S(u"右"), F(song, 21)}}, RtfAlign::Right),
                        P({{S(u"齐"), F(song, 21)}}, RtfAlign::Justify), P({{S(u"缩进"), F(song, 21)}}, RtfAlign::Left, false, 420)}};
    // The plain paragraph between the bullets must end the list. The third bullet is centred, to
    // show that bullet state and alignment are kept per paragraph.
    QTest::newRow("bullets split by a paragraph")
        << RtfDocument{{P({{S(u"一"), F(song, 21)}}, RtfAlign::Left, true), P({{S(u"二"), F(song, 21)}}, RtfAlign::Left, true),
                        P({{S(u"中间"), F(song, 21)}}), P({{S(u"三"), F(song, 21)}}, RtfAlign::Center, true)}};
    // U+2028 is a line break inside a paragraph, not a new paragraph. The tab must stay a tab, and
    // the emoji lies outside the BMP, so it is a surrogate pair in QString.
    QTest::newRow("empty paragraph and line break")
        << RtfDocument{{P({{S(u"a\u2028b\tc"), F(song, 21)}}), empty, P({{S(u"😀"), F(song, 21)}})}};
  }

  // The document goes model → RTF bytes → QTextDocument → model, and the result must equal the
  // start. Loading must then leave the document unmodified and with no undo step, so a freshly
  // opened article does not count as edited.
  void documentRoundTrip() {
    QFETCH(RtfDocument, doc);
    QTextDocument text;
    LoadRtfBytes(WriteRtf(doc), text);
    QCOMPARE(SaveRtfDocument(text), doc);
    QVERIFY(!text.isModified());
    QVERIFY(!text.isUndoAvailable());
  }

  // Only "blue" gets the bold blue format, because insertText applies a format to the inserted
  // text alone. insertBlock then starts the second paragraph, which becomes a disc list.
  void editorActionsSurviveStoring() {
    // Formats set the way the editor's commands set them.
    QTextEdit edit;
    QTextCursor c(edit.document());
    c.insertText(QStringLiteral("plain "));
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    bold.setForeground(QColor(0, 0, 255));
    c.insertText(QStringLiteral("blue"), bold);
    c.insertBlock();
    c.insertText(S(u"列表"));
    c.createList(QTextListFormat::ListDisc);
    // QTextEdit::setAlignment acts on the block under the edit's own cursor, so the cursor is
    // handed over first. Without it the alignment would land on whatever block the edit's cursor
    // was on.
    edit.setTextCursor(c);
    edit.setAlignment(Qt::AlignRight);
    QTextDocument back;
    LoadRtfBytes(SaveRtfBytes(*edit.document()), back);
    QCOMPARE(back.toPlainText(), edit.document()->toPlainText());
    const QTextBlock first = back.firstBlock();
    // The first block holds two fragments, "plain " and "blue". Advancing once reaches the bold
    // one.
    auto it = first.begin();
    ++it;
    QCOMPARE(it.fragment().text(), QStringLiteral("blue"));
    QCOMPARE(it.fragment().charFormat().fontWeight(), int(QFont::Bold));
    QCOMPARE(it.fragment().charFormat().foreground().color(), QColor(0, 0, 255));
    QVERIFY(back.lastBlock().textList() != nullptr);
    // The mask drops any vertical alignment bits, so only the horizontal alignment is compared.
    QCOMPARE(back.lastBlock().blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
  }

  // Every seeded article is opened as the editor would open it. The editor's save must equal a
  // direct parse of the same bytes, and its plain text must equal RtfToPlainText of those bytes.
  void everySeededArticleSurvivesTheEditor() {
    ResetKeysToDefaults();
    InitSeedResources();
    QTemporaryDir dir;
    // r wraps an owning database pointer, which is why the code uses **r for the Database and
    // (*r)-> for calls.
    auto r = db::Database::open(dir.filePath(QStringLiteral("s.lcg")), QByteArrayLiteral("k"),
                                db::Database::Mode::CreateIfMissing);
    QVERIFY(r.isOk());
    QVERIFY(db::CreateSchema(**r).isOk());
    // The seed gets a fixed date so that the seeded content does not depend on the day the test
    // runs.
    QVERIFY(SeedTemplate(**r, QDate(2024, 3, 1)).isOk());
    int n = 0;
    // nodetype '2' picks article rows and leaves out folder rows, matching the "1"/"2" split used
    // when rows are written by hand.
    QVERIFY((*r)->scan(QStringLiteral("SELECT msgfiles FROM succesinfo WHERE nodetype='2'"), {},
                       [&n](const db::RowView& row) {
                         const QByteArray body = row.blob(0);
                         QTextDocument text;
                         LoadRtfBytes(body, text);
                         const RtfDocument once = ReadRtf(body);
                         // A mismatch logs the article's position, n, before the callback returns
                         // false.
                         if (SaveRtfDocument(text) != once) {
                           qWarning() << "article" << n << "differs after the editor";
                           return false;
                         }
                         if (text.toPlainText() != RtfToPlainText(body)) return false;
                         // n advances only past articles that passed both checks, so the final
                         // count compares the number of passing articles against 154.
                         ++n;
                         return true;
                       })
                .isOk());
    QCOMPARE(n, 154);
  }
};

// The project's main macro runs this test class.
VELORA_QTEST_MAIN(LibraryRichTextTest)
#include "library_richtext_test.moc"
