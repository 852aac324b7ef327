/*
 * Tests the label functions against a fresh database per test: attaching typed label text to an
 * item, the question asked about unknown names, reading labels back, the picker's tick rule,
 * deleting labels and listing the items of one label. The LabelsTest fixture opens a database in a
 * temporary directory and builds the schema. Its helpers then read and write catalogue and link
 * rows with direct SQL, using the table and column names from LabelTablesOf, so tests can plant
 * and inspect state without going through the functions under test. Most tests loop over every
 * LabelSet because Contacts follow different rules in several places. Answers scripts the
 * create-label callback and records what it was asked and warned.
 */
#include "labels/labels.h"

#include "storage/database.h"
#include "storage/schema.h"
#include "test_text.h"

#include <QMap>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace velora;

namespace {

// The four sets the looping tests cover. One fixture database serves all iterations of a loop,
// which works because each set has its own tables, as the deletion test shows by finding the other
// sets untouched.
const LabelSet kAllSets[] = {LabelSet::Contacts, LabelSet::Documents, LabelSet::Memos, LabelSet::Tasks};


// Uses the set's catalogue table name as the SCOPED_TRACE label, so a failure inside a loop names
// the set it happened in.
std::string setName(LabelSet set) { return LabelTablesOf(set).catalogue.toStdString(); }

// Answers the "not found" question from a script and records what was asked.
struct Answers {
  // Scripted answer per name; any name not listed gets otherwise, which is Yes by default, so
  // unknown names are created unless a test says otherwise.
  QMap<QString, CreateLabelAnswer> byName;
  CreateLabelAnswer otherwise = CreateLabelAnswer::Yes;
  // Every name the callback was asked about, in order; tests use it to prove which names counted
  // as unknown and that asking stops at a Cancel.
  QStringList asked;
  QStringList warned;
  // The callback captures this, so the Answers object must outlive the AttachLabels call it is
  // passed to; QMap::value falls back to otherwise for names that are not in the map.
  AskCreateLabel ask() {
    return [this](const QString& name) {
      asked << name;
      return byName.value(name, otherwise);
    };
  }
  // Collects each warning message as it is raised, so tests can compare the order of warnings with
  // the outcome's own warnings list.
  LabelWarning warn() {
    return [this](const QString& m) { warned << m; };
  }
};

class LabelsTest : public ::testing::Test {
 protected:
  // Each test gets its own directory and database, so no rows carry over between tests; a failed
  // open or schema build stops the test and prints the error text.
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    auto r = db::Database::open(dir_.filePath(QStringLiteral("labels.lcg")), QByteArrayLiteral("labels-key"),
                                db::Database::Mode::CreateIfMissing);
    ASSERT_TRUE(r.isOk()) << r.error().toStdString();
    db_ = std::move(*r);
    Status st = db::CreateSchema(*db_);
    ASSERT_TRUE(st.isOk()) << st.error().toStdString();
  }

  db::Database& db() { return *db_; }

  // Inserts catalogue rows directly with bound values, bypassing AttachLabels, so tests can plant
  // duplicates or the reserved name that the API itself would refuse to create.
  void addCatalogue(LabelSet set, const QStringList& names) {
    const LabelTables& t = LabelTablesOf(set);
    for (const QString& n : names) {
      ASSERT_TRUE(db().exec(QStringLiteral("INSERT INTO %1 (%2) VALUES (?)").arg(t.catalogue, t.catalogueName), {n}));
    }
  }
  // Inserts a link row directly; no matching catalogue row is needed, as the length test shows by
  // linking a name the catalogue never holds.
  void addLink(LabelSet set, qint64 key, const QString& name) {
    const LabelTables& t = LabelTablesOf(set);
    ASSERT_TRUE(db().exec(QStringLiteral("INSERT INTO %1 (%2, %3) VALUES (?, ?)").arg(t.links, t.linkItem, t.linkName),
                          {key, name}));
  }
  // Returns catalogue names in insertion order (rowid), so tests check both which names were
  // created and the order in which they were created.
  QStringList catalogue(LabelSet set) {
    const LabelTables& t = LabelTablesOf(set);
    QStringList out;
    auto rows = db().query(QStringLiteral("SELECT %1 FROM %2 ORDER BY rowid").arg(t.catalogueName, t.catalogue));
    EXPECT_TRUE(rows.isOk());
    for (const db::Row& r : rows->rows) out << r.at(0).toString();
    return out;
  }
  // The item's links in the order they were made, duplicates included.
  QStringList links(LabelSet set, qint64 key) {
    const LabelTables& t = LabelTablesOf(set);
    QStringList out;
    auto rows = db().query(
        QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ? ORDER BY rowid").arg(t.linkName, t.links, t.linkItem), {key});
    EXPECT_TRUE(rows.isOk());
    for (const db::Row& r : rows->rows) out << r.at(0).toString();
    return out;
  }

  // dir_ is declared before db_, so members are destroyed in reverse order: the database is closed
  // before the temporary directory is removed.
  QTemporaryDir dir_;
  std::unique_ptr<db::Database> db_;
};

}  // namespace

// --- Blank text ---

TEST_F(LabelsTest, BlankTextRemovesContactLabelsButLeavesOtherItemsAlone) {
  for (LabelSet set : kAllSets) {
    SCOPED_TRACE(setName(set));
    addCatalogue(set, {S(u"工作")});
    addLink(set, 7, S(u"工作"));
    Answers a;
    // The text is only spaces, a tab, CR and LF, so it parses to no names at all.
    const LabelAttachOutcome out = AttachLabels(db(), set, QStringLiteral(" \t\r\n "), 7, a.ask());
    EXPECT_TRUE(out.ok);
    EXPECT_FALSE(out.catalogueChanged);
    EXPECT_TRUE(a.asked.isEmpty());
    // Blank text still clears a contact's links, but in the other sets the existing link is left
    // in place.
    if (set == LabelSet::Contacts)
      EXPECT_TRUE(links(set, 7).isEmpty());
    else
      EXPECT_EQ(links(set, 7), QStringList{S(u"工作")});
  }
}

// --- Parsing into links ---

TEST_F(LabelsTest, TextIsSplitBySpacesCommasAndQuotesIntoLinksInOrder) {
  for (LabelSet set : kAllSets) {
    SCOPED_TRACE(setName(set));
    Answers a;
    // A comma with no blanks, a quoted name holding a blank, and a comma padded by blanks all
    // separate names, giving four. Because each set's catalogue starts empty, every name is asked
    // about, created and linked in the order it was typed.
    const LabelAttachOutcome out =
        AttachLabels(db(), set, S(u"家庭,朋友 \"北京 同学\"  ,  旅行"), 3, a.ask(), a.warn());
    EXPECT_TRUE(out.ok);
    EXPECT_TRUE(out.catalogueChanged);
    // Creating names sets both catalogueChanged and refreshLabelList.
    EXPECT_TRUE(out.refreshLabelList);
    const QStringList expected{S(u"家庭"), S(u"朋友"), S(u"北京 同学"), S(u"旅行")};
    EXPECT_EQ(a.asked, expected);
    EXPECT_EQ(catalogue(set), expected);
    EXPECT_EQ(links(set, 3), expected);
  }
}

// Item 1's link is replaced by the two typed names while item 2 keeps its own. Nothing is asked
// because both names already exist, and the catalogue keeps all three rows because attaching never
// removes catalogue names.
TEST_F(LabelsTest, AttachReplacesOnlyThisItemsLinks) {
  addCatalogue(LabelSet::Tasks, {S(u"甲"), S(u"乙"), S(u"丙")});
  addLink(LabelSet::Tasks, 1, S(u"甲"));
  addLink(LabelSet::Tasks, 2, S(u"甲"));
  Answers a;
  EXPECT_TRUE(AttachLabels(db(), LabelSet::Tasks, S(u"乙 丙"), 1, a.ask()).ok);
  EXPECT_TRUE(a.asked.isEmpty());
  EXPECT_EQ(links(LabelSet::Tasks, 1), (QStringList{S(u"乙"), S(u"丙")}));
  EXPECT_EQ(links(LabelSet::Tasks, 2), QStringList{S(u"甲")});
  EXPECT_EQ(catalogue(LabelSet::Tasks).size(), 3);
}

TEST_F(LabelsTest, ANameGivenTwiceIsOneLinkExceptForContacts) {
  for (LabelSet set : kAllSets) {
    SCOPED_TRACE(setName(set));
    addCatalogue(set, {S(u"重复")});
    Answers a;
    EXPECT_TRUE(AttachLabels(db(), set, S(u"重复,重复 重复"), 5, a.ask()).ok);
    // Contacts link every accepted name; their readers group by name, so the label shows once.
    EXPECT_EQ(links(set, 5).size(), set == LabelSet::Contacts ? 3 : 1);
    // Whatever the number of link rows, reading back gives the name once, followed by the trailing
    // blank that every label text ends with.
    EXPECT_EQ(*ReadLabelText(db(), set, 5), S(u"重复 "));
    // The name already existed, so repeating it never adds a catalogue row.
    EXPECT_EQ(catalogue(set).size(), 1);
  }
}

TEST_F(LabelsTest, QuotedBlanksAroundANameAreDroppedFromCatalogueAndLinkAlike) {
  Answers a;
  // Inside the quotes the blanks around work are trimmed. The two commas produce an empty name,
  // which ParseLabelText does return, but AttachLabels skips it.
  EXPECT_TRUE(AttachLabels(db(), LabelSet::Memos, QStringLiteral("\"  work \" ,, x"), 9, a.ask()).ok);
  // The empty name between the commas is no label and is not asked about.
  EXPECT_EQ(a.asked, (QStringList{QStringLiteral("work"), QStringLiteral("x")}));
  EXPECT_EQ(catalogue(LabelSet::Memos), (QStringList{QStringLiteral("work"), QStringLiteral("x")}));
  EXPECT_EQ(links(LabelSet::Memos, 9), (QStringList{QStringLiteral("work"), QStringLiteral("x")}));
}

// --- The "not found" question ---

TEST_F(LabelsTest, NoLeavesTheNameUnlinkedAndUncreated) {
  for (LabelSet set : kAllSets) {
    SCOPED_TRACE(setName(set));
    addCatalogue(set, {S(u"已有")});
    Answers a;
    a.byName[S(u"新的")] = CreateLabelAnswer::No;
    // Answering No skips only that name: the run goes on, the existing name is linked without
    // being asked about, and the outcome is still ok.
    const LabelAttachOutcome out = AttachLabels(db(), set, S(u"新的 已有"), 4, a.ask());
    EXPECT_TRUE(out.ok);
    // Nothing was created, so neither flag is set.
    EXPECT_FALSE(out.catalogueChanged);
    EXPECT_FALSE(out.refreshLabelList);
    EXPECT_EQ(a.asked, QStringList{S(u"新的")});
    EXPECT_EQ(links(set, 4), QStringList{S(u"已有")});
    EXPECT_EQ(catalogue(set), QStringList{S(u"已有")});
  }
}

TEST_F(LabelsTest, TheQuestionAndWarningTextsAreTheProgramsOwn) {
  // Both texts embed the given name. The reserved-name test compares a raised warning with this
  // same wording.
  EXPECT_EQ(LabelNotFoundQuestion(S(u"出差")), S(u"标签 出差 没有找到，添加新的标签吗？"));
  EXPECT_EQ(ReservedLabelWarning(S(u"全部")), S(u"不能添加标签 全部！"));
}

TEST_F(LabelsTest, AllCannotBecomeAnItemLabelButIsAnOrdinaryContactLabel) {
  for (LabelSet set : kAllSets) {
    SCOPED_TRACE(setName(set));
    Answers a;
    // Outside Contacts the reserved name is neither created nor linked, yet the run continues and
    // the next name is created and linked as usual.
    const LabelAttachOutcome out = AttachLabels(db(), set, S(u"全部 其他"), 2, a.ask(), a.warn());
    EXPECT_TRUE(out.ok);
    if (set == LabelSet::Contacts) {
      EXPECT_TRUE(a.warned.isEmpty());
      EXPECT_EQ(links(set, 2), (QStringList{S(u"全部"), S(u"其他")}));
      EXPECT_EQ(catalogue(set), (QStringList{S(u"全部"), S(u"其他")}));
    } else {
      // Warned at the moment it arose, before the question about the next name.
      EXPECT_EQ(a.warned, QStringList{S(u"不能添加标签 全部！")});
      // The outcome's warnings list repeats exactly what went through the warning callback, in the
      // same order.
      EXPECT_EQ(out.warnings, a.warned);
      EXPECT_EQ(links(set, 2), QStringList{S(u"其他")});
      EXPECT_EQ(catalogue(set), QStringList{S(u"其他")});
    }
  }
}

TEST_F(LabelsTest, AnExistingAllLabelIsLinkedWithoutAWarning) {
  // The rule guards creation only: a "全部" row that is already there (older data) is linked.
  addCatalogue(LabelSet::Tasks, {S(u"全部")});
  Answers a;
  EXPECT_TRUE(AttachLabels(db(), LabelSet::Tasks, S(u"全部"), 1, a.ask(), a.warn()).ok);
  EXPECT_TRUE(a.warned.isEmpty());
  EXPECT_EQ(links(LabelSet::Tasks, 1), QStringList{S(u"全部")});
}

TEST_F(LabelsTest, CancelKeepsTheLinksMadeBeforeItAndStopsThere) {
  for (LabelSet set : kAllSets) {
    SCOPED_TRACE(setName(set));
    addCatalogue(set, {S(u"旧"), S(u"后")});
    addLink(set, 8, S(u"旧"));
    Answers a;
    a.byName[S(u"停")] = CreateLabelAnswer::Cancel;
    // Trace for Cancel: the old link is removed first; the first unknown name is asked about,
    // answered Yes by default, and is created and linked; the next name is answered Cancel and the
    // run stops. The name after it already exists and would otherwise be linked without a
    // question, and the last name is never reached.
    const LabelAttachOutcome out = AttachLabels(db(), set, S(u"新 停 后 另"), 8, a.ask());
    EXPECT_FALSE(out.ok);
    EXPECT_TRUE(out.cancelled);
    // An empty error together with cancelled tells a user cancel apart from a failure, even though
    // ok is false in both cases.
    EXPECT_TRUE(out.error.isEmpty());
    // A name was created before the cancel, so the catalogue did change.
    EXPECT_TRUE(out.catalogueChanged);
    // Contacts rebuild their label tree only after a run that was not cancelled.
    EXPECT_EQ(out.refreshLabelList, set != LabelSet::Contacts);
    EXPECT_EQ(a.asked, (QStringList{S(u"新"), S(u"停")}));
    // The old links went first; "新" was made before Cancel and stays; nothing after it is linked.
    EXPECT_EQ(links(set, 8), QStringList{S(u"新")});
    EXPECT_EQ(catalogue(set), (QStringList{S(u"旧"), S(u"后"), S(u"新")}));
  }
}

TEST_F(LabelsTest, WithoutAQuestionUnknownNamesAreLeftOut) {
  addCatalogue(LabelSet::Documents, {S(u"有")});
  // An empty callback means no question can be asked: unknown names are skipped rather than
  // created, and the run still succeeds.
  EXPECT_TRUE(AttachLabels(db(), LabelSet::Documents, S(u"无 有"), 1, {}).ok);
  EXPECT_EQ(links(LabelSet::Documents, 1), QStringList{S(u"有")});
}

// --- Names the statements could not carry before ---

TEST_F(LabelsTest, NamesWithDoubleQuotesAndCommasAreStoredAsTypedAndRoundTrip) {
  for (LabelSet set : kAllSets) {
    SCOPED_TRACE(setName(set));
    Answers a;
    // This exercises doubled quotes inside a quoted name (each pair becomes one quote), a quote in
    // the middle of an unquoted word (kept as typed), a comma and a blank inside quotes, and
    // SQL-looking text that is split at blanks into ordinary names.
    const QString typed = S(u"\"说\"\"好\"\"的\" 他\"s \"a,b\" \"x y\" '; DROP TABLE mytask; --");
    const LabelAttachOutcome out = AttachLabels(db(), set, typed, 6, a.ask());
    ASSERT_TRUE(out.ok) << out.error.toStdString();
    QStringList expected{S(u"说\"好\"的"), S(u"他\"s"), QStringLiteral("a,b"), QStringLiteral("x y"),
                         QStringLiteral("';"), QStringLiteral("DROP"), QStringLiteral("TABLE"),
                         QStringLiteral("mytask;"), QStringLiteral("--")};
    QStringList stored = links(set, 6);
    if (set == LabelSet::Contacts) {  // read back in name order
      std::sort(expected.begin(), expected.end());
      std::sort(stored.begin(), stored.end());
    }
    EXPECT_EQ(stored, expected);
    // The mytask table is checked to still exist after this text has been stored.
    EXPECT_TRUE(db().hasTable(QStringLiteral("mytask")));

    // What the editor shows saves back to the same labels, with no question asked.
    const QString shown = *ReadLabelText(db(), set, 6);
    Answers again;
    EXPECT_TRUE(AttachLabels(db(), set, shown, 6, again.ask()).ok);
    // On failure, prints the unexpectedly asked names joined with '|'.
    EXPECT_TRUE(again.asked.isEmpty()) << again.asked.join(u'|').toStdString();
    EXPECT_EQ(*ReadLabelText(db(), set, 6), shown);
  }
}

TEST(LabelText, NamesTheRuleCannotReadPlainAreQuoted) {
  // A quote inside a word needs no quoting, so that name is written as typed. Names holding a
  // blank or a comma, or starting with a quote, are wrapped in quotes with any inner quote
  // doubled, so "q becomes """q". Every name is followed by a blank, while an empty list gives
  // empty text rather than a single blank.
  EXPECT_EQ(LabelTextOf({S(u"工作"), S(u"他\"s")}), S(u"工作 他\"s "));  // unchanged where plain works
  EXPECT_EQ(LabelTextOf({QStringLiteral("x y"), QStringLiteral("a,b"), QStringLiteral("\"q")}),
            QStringLiteral("\"x y\" \"a,b\" \"\"\"q\" "));
  EXPECT_EQ(LabelTextOf({}), QString());
}

TEST_F(LabelsTest, ANameLongerThanTheColumnRefusesTheWholeRunBeforeAnythingIsWritten) {
  const QString longName(251, QChar(u'长'));
  addLink(LabelSet::Tasks, 1, S(u"旧"));
  Answers a;
  // The length check runs over every name before any question or write. So the short name before
  // the long one is not asked about, the item's old link survives, and the catalogue stays empty.
  const LabelAttachOutcome out = AttachLabels(db(), LabelSet::Tasks, S(u"短 ") + longName, 1, a.ask());
  EXPECT_FALSE(out.ok);
  // The refusal embeds the whole offending name together with the 250-character limit for tasks.
  EXPECT_EQ(out.error, S(u"标签“") + longName + S(u"”太长，不能超过250个字符！"));
  EXPECT_TRUE(a.asked.isEmpty());  // not even the name before it was asked about
  EXPECT_EQ(links(LabelSet::Tasks, 1), QStringList{S(u"旧")});
  EXPECT_TRUE(catalogue(LabelSet::Tasks).isEmpty());
  // Contacts allow 255 characters.
  EXPECT_TRUE(AttachLabels(db(), LabelSet::Contacts, longName, 1, a.ask()).ok);
  EXPECT_EQ(links(LabelSet::Contacts, 1), QStringList{longName});
}

TEST(LabelLengths, CountCharactersAsTheColumnsDo) {
  // Lengths are counted in characters: a supplementary-plane character is one character although
  // it takes two UTF-16 units, so 250 of them still fit.
  const QString supplementary = QString::fromUcs4(U"\U00020000");  // one character, two UTF-16 units
  const struct {
    LabelSet set;
    QString text;
    bool fits;
  } cases[] = {
      {LabelSet::Tasks, QString(250, QChar(u'长')), true},
      {LabelSet::Tasks, QString(251, QChar(u'长')), false},
      {LabelSet::Tasks, QStringLiteral("  ") + QString(250, QChar(u'x')) + QStringLiteral("  "), true},  // trimmed
      {LabelSet::Tasks, supplementary.repeated(250), true},
      {LabelSet::Tasks, supplementary.repeated(251), false},
      {LabelSet::Tasks, S(u"工作 \"") + QString(249, QChar(u'x')) + S(u" y\""), false},  // quoted: 251 with the blank
      {LabelSet::Memos, QString(251, QChar(u'x')), false},
      {LabelSet::Documents, QString(251, QChar(u'x')), false},  // the catalogue column is the shorter
      {LabelSet::Contacts, QString(255, QChar(u'x')), true},
      {LabelSet::Contacts, QString(256, QChar(u'x')), false},
      {LabelSet::Tasks, QString(), true},
  };
  for (const auto& c : cases) {
    // The trace shows the UTF-16 size, so 250 supplementary characters appear as 500.
    SCOPED_TRACE(setName(c.set) + " " + std::to_string(c.text.size()));
    const Status st = CheckLabelLengths(c.set, c.text);
    EXPECT_EQ(st.isOk(), c.fits);
    if (!c.fits) {
      // Every refusal message ends with the full-width exclamation mark.
      EXPECT_TRUE(st.error().endsWith(u'！')) << st.error().toStdString();
    }
  }
}

// --- Reading ---

TEST_F(LabelsTest, LoadLabelNamesGroupsContactsAndTakesOthersAsStoredByName) {
  for (LabelSet set : kAllSets) {
    SCOPED_TRACE(setName(set));
    // The catalogue holds b twice. Contacts return each name once, sorted by name, while the other
    // sets return every row sorted by name, the duplicate included.
    addCatalogue(set, {QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("b")});
    const QStringList expected = set == LabelSet::Contacts
                                     ? QStringList{QStringLiteral("a"), QStringLiteral("b")}
                                     : QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("b")};
    EXPECT_EQ(*LoadLabelNames(db(), set), expected);
  }
}

TEST_F(LabelsTest, ReadLabelTextListsContactsByNameAndOthersInLinkOrder) {
  for (LabelSet set : kAllSets) {
    SCOPED_TRACE(setName(set));
    addLink(set, 1, QStringLiteral("z"));
    addLink(set, 1, QStringLiteral("a"));
    addLink(set, 2, QStringLiteral("m"));
    // Links are made in the order z then a: Contacts read them sorted by name, the other sets in
    // link order. An item without links reads as empty text, not as an error.
    EXPECT_EQ(*ReadLabelText(db(), set, 1),
              set == LabelSet::Contacts ? QStringLiteral("a z ") : QStringLiteral("z a "));
    EXPECT_EQ(*ReadLabelText(db(), set, 99), QString());
  }
}

// --- The picker ---

TEST_F(LabelsTest, PickerListsTheCatalogueAsStoredAndContactsGrouped) {
  for (LabelSet set : kAllSets) {
    SCOPED_TRACE(setName(set));
    addCatalogue(set, {QStringLiteral("c"), QStringLiteral("a"), QStringLiteral("c")});
    const QStringList expected = set == LabelSet::Contacts
                                     ? QStringList{QStringLiteral("a"), QStringLiteral("c")}
                                     : QStringList{QStringLiteral("c"), QStringLiteral("a"), QStringLiteral("c")};
    // Unlike LoadLabelNames, the picker keeps the other sets' rows in stored order (c, a, c),
    // while Contacts are still grouped and sorted.
    EXPECT_EQ(*LabelPickerEntries(db(), set), expected);
  }
}

TEST(LabelPicker, TickRule) {
  struct Case {
    QStringList entries;
    QString text;
    QList<bool> ticked;
  };
  const QString a = QStringLiteral("a"), b = QStringLiteral("b"), c = QStringLiteral("c");
  const Case cases[] = {
      {{a, b, c}, QStringLiteral("c a"), {true, false, true}},
      {{a, b, c}, QString(), {false, false, false}},
      {{a, b, c}, QStringLiteral("x"), {false, false, false}},
      {{a, b, c}, QStringLiteral("\"b\",c"), {false, true, true}},
      // The scan stops once as many entries are ticked as there are names: a catalogue holding
      // "a" twice uses up both names on the two "a" rows, and "b" further down stays unticked.
      {{a, a, b}, QStringLiteral("a b"), {true, true, false}},
      // A name given twice counts twice, so both "a" rows are ticked.
      {{a, b, a}, QStringLiteral("a a"), {true, false, true}},
      {{}, QStringLiteral("a"), {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.text.toStdString());
    EXPECT_EQ(TickedEntries(k.entries, k.text), k.ticked);
  }
}

TEST(LabelPicker, ResultIsTheTickedCaptionsInListOrder) {
  const QStringList entries{QStringLiteral("one"), QStringLiteral("two words"), QStringLiteral("three")};
  // Ticked captions are joined in list order with the same quoting as label text, so "two words"
  // is quoted and a blank ends each name; with nothing ticked the result is empty.
  EXPECT_EQ(PickerResultText(entries, {true, true, false}), QStringLiteral("one \"two words\" "));
  EXPECT_EQ(PickerResultText(entries, {false, false, false}), QString());
  // What the picker returns ticks the same entries when the picker opens again.
  EXPECT_EQ(TickedEntries(entries, PickerResultText(entries, {false, true, true})), (QList<bool>{false, true, true}));
}

TEST_F(LabelsTest, DeletingInThePickerRemovesLinksAndCatalogueOfThatSetOnlyAndStays) {
  for (LabelSet set : kAllSets) {
    // Every set gets the same two names, linked to item 1, with the first name also linked to item
    // 2.
    addCatalogue(set, {S(u"删"), S(u"留")});
    addLink(set, 1, S(u"删"));
    addLink(set, 1, S(u"留"));
    addLink(set, 2, S(u"删"));
  }
  // Deleting in Tasks removes the catalogue row and every link to that name, so item 2 is left
  // with no links while the other sets keep theirs.
  ASSERT_TRUE(DeleteLabels(db(), LabelSet::Tasks, {S(u"删")}));
  // The picker's "取消" afterwards writes nothing, so the deletion stays.
  EXPECT_EQ(catalogue(LabelSet::Tasks), QStringList{S(u"留")});
  EXPECT_EQ(links(LabelSet::Tasks, 1), QStringList{S(u"留")});
  EXPECT_TRUE(links(LabelSet::Tasks, 2).isEmpty());
  for (LabelSet other : {LabelSet::Contacts, LabelSet::Documents, LabelSet::Memos}) {
    EXPECT_EQ(catalogue(other).size(), 2);
    EXPECT_EQ(links(other, 2), QStringList{S(u"删")});
  }
  // An editor still showing the old text offers to create the label again when it saves.
  Answers a;
  // The deleted name is unknown again, so it is the only one asked about; the kept name is linked
  // without a question.
  EXPECT_TRUE(AttachLabels(db(), LabelSet::Tasks, S(u"删 留"), 1, a.ask()).ok);
  EXPECT_EQ(a.asked, QStringList{S(u"删")});

  // Several names can be deleted in one call; here that leaves the contact catalogue and links
  // empty.
  ASSERT_TRUE(DeleteLabels(db(), LabelSet::Contacts, {S(u"删"), S(u"留")}));
  EXPECT_TRUE(catalogue(LabelSet::Contacts).isEmpty());
  EXPECT_TRUE(links(LabelSet::Contacts, 1).isEmpty());
}

// --- Items of one label ---

TEST_F(LabelsTest, ItemsWithLabelPerSet) {
  auto exec = [&](const QString& sql, const db::Params& p) { ASSERT_TRUE(db().exec(sql, p)); };
  // Memos by update time.
  exec(QStringLiteral("INSERT INTO usernote (keyid, updatedate) VALUES (1, '2024-05-03 10:00:00'), "
                      "(2, '2024-05-01 10:00:00'), (3, '2024-05-02 10:00:00')"),
       {});
  for (int k : {1, 2, 3}) addLink(LabelSet::Memos, k, S(u"记"));
  addLink(LabelSet::Memos, 3, S(u"记"));
  // Memo 3 is linked twice but is listed once. Order follows updatedate ascending: 2 (earliest),
  // 3, then 1.
  EXPECT_EQ(*ItemsWithLabel(db(), LabelSet::Memos, S(u"记")), (QList<qint64>{2, 3, 1}));

  // Contacts: people only (no groups), most read first.
  exec(QStringLiteral("INSERT INTO userinfo (keyid, nodetype, readcount) VALUES (1, 2, 5), (2, 1, 9), (3, 2, 7)"), {});
  for (int k : {1, 2, 3}) addLink(LabelSet::Contacts, k, S(u"友"));
  // The row with nodetype 1 (key 2) is left out despite its read count of 9. Key 3 (7 reads) comes
  // before key 1 (5 reads), and the blanks around the name are trimmed before the lookup.
  EXPECT_EQ(*ItemsWithLabel(db(), LabelSet::Contacts, S(u" 友 ")), (QList<qint64>{3, 1}));

  // Documents in link order; tasks by id, only tasks that still exist.
  exec(QStringLiteral("INSERT INTO dydoc (id) VALUES (10), (11), (12)"), {});
  addLink(LabelSet::Documents, 12, S(u"文"));
  addLink(LabelSet::Documents, 10, S(u"文"));
  // Key 12 was linked first, so it comes first even though 10 is smaller.
  EXPECT_EQ(*ItemsWithLabel(db(), LabelSet::Documents, S(u"文")), (QList<qint64>{12, 10}));
  exec(QStringLiteral("INSERT INTO mytask (id, rctitle) VALUES (4, 'a'), (6, 'b')"), {});
  for (int k : {6, 5, 4}) addLink(LabelSet::Tasks, k, S(u"任"));
  // Links were made for 6, 5 and 4; 5 has no mytask row and is dropped, and the rest come back
  // sorted by id as 4 then 6.
  EXPECT_EQ(*ItemsWithLabel(db(), LabelSet::Tasks, S(u"任")), (QList<qint64>{4, 6}));
  // A label with no links gives an empty list rather than an error.
  EXPECT_TRUE(ItemsWithLabel(db(), LabelSet::Tasks, S(u"无"))->isEmpty());
}
