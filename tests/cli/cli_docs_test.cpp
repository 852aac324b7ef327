#include "cli_runner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

QString S(const char16_t* s) { return QString::fromUtf16(s); }

void writeFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

QByteArray readFile(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll();
}

class CliDocs : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    home_ = dir_.filePath(QStringLiteral("home"));
    ASSERT_EQ(run({QStringLiteral("user"), QStringLiteral("add"), S(u"赵六")}).exitCode, 0);
  }

  CliResult run(QStringList args, const QByteArray& input = "pw\n") {
    args.prepend(home_);
    args.prepend(QStringLiteral("--home"));
    return runCli(args, input);
  }
  CliResult docs(const QStringList& args, const QByteArray& input = "pw\n") {
    return run(QStringList{QStringLiteral("docs")} + args, input);
  }
  QString path(const QString& rel) const { return dir_.filePath(rel); }

  QTemporaryDir dir_;
  QString home_;
};

TEST_F(CliDocs, ImportListExportRoundTrip) {
  const QByteArray pic1 = QByteArray("\x89PNG", 4) + QByteArray(3000, 'a'), pic2("GIF89a-small");
  writeFile(path(QStringLiteral("site/pics/one.png")), pic1);
  writeFile(path(QStringLiteral("other/one.png")), pic2);  // same name, other folder
  writeFile(path(QStringLiteral("site/page.html")),
            QByteArray("<html><head><title>") + S(u"游记\t一").toUtf8() +
                "</title></head><body><img src=\"pics/one.png\"><img src=\"" +
                path(QStringLiteral("other/one.png")).toUtf8() + "\"></body></html>");

  // Into the root, then into a folder the first import cannot be (an article).
  const CliResult imported = docs({QStringLiteral("import"), S(u"赵六"), path(QStringLiteral("site/page.html"))});
  ASSERT_EQ(imported.exitCode, 0) << imported.err.toStdString();
  const QString id = imported.out.trimmed();
  EXPECT_GT(id.toLongLong(), 0);
  const CliResult intoArticle = docs({QStringLiteral("import"), S(u"赵六"), path(QStringLiteral("site/page.html")),
                                      QStringLiteral("--parent"), id});
  EXPECT_EQ(intoArticle.exitCode, 1);

  const CliResult listed = docs({QStringLiteral("list"), S(u"赵六")});
  ASSERT_EQ(listed.exitCode, 0) << listed.err.toStdString();
  EXPECT_TRUE(listed.out.split(u'\n').contains(id + S(u"\t0\tarticle\t游记 一\t2"))) << listed.out.toStdString();

  const CliResult exported = docs({QStringLiteral("export"), S(u"赵六"), id, path(QStringLiteral("out"))});
  ASSERT_EQ(exported.exitCode, 0) << exported.err.toStdString();
  const QString page = exported.out.trimmed();
  EXPECT_EQ(QFileInfo(page).absolutePath(), QFileInfo(path(QStringLiteral("out"))).absoluteFilePath());
  const QByteArray html = readFile(page);
  const QString pictures = path(QStringLiteral("out/")) + QFileInfo(page).completeBaseName() + QStringLiteral(".files/");
  const QByteArray stem = QFileInfo(page).completeBaseName().toUtf8();
  EXPECT_TRUE(html.contains(QByteArray("src=\"" + stem + ".files/one.png\"")));
  EXPECT_TRUE(html.contains(QByteArray("src=\"" + stem + ".files/one(2).png\"")));
  EXPECT_EQ(readFile(pictures + QStringLiteral("one.png")), pic1);
  EXPECT_EQ(readFile(pictures + QStringLiteral("one(2).png")), pic2);
}

TEST_F(CliDocs, RefusalsAndUsage) {
  writeFile(path(QStringLiteral("p.html")), "<p>x</p>");
  struct Case {
    QStringList args;
    QByteArray input;
    int exitCode;
  } cases[] = {
      {{QStringLiteral("list"), S(u"赵六")}, "wrong\n", 1},
      {{QStringLiteral("list")}, "pw\n", 2},
      {{QStringLiteral("import"), S(u"赵六")}, "pw\n", 2},
      {{QStringLiteral("import"), S(u"赵六"), path(QStringLiteral("missing.html"))}, "pw\n", 1},
      {{QStringLiteral("import"), S(u"赵六"), path(QStringLiteral("p.html")), QStringLiteral("--parent"),
        QStringLiteral("x")},
       "pw\n",
       2},
      {{QStringLiteral("export"), S(u"赵六"), QStringLiteral("99999"), path(QStringLiteral("o"))}, "pw\n", 1},
      {{QStringLiteral("export"), S(u"赵六"), QStringLiteral("-1"), path(QStringLiteral("o"))}, "pw\n", 2},
      {{QStringLiteral("nothing")}, "pw\n", 2},
  };
  for (const Case& c : cases) {
    const CliResult r = docs(c.args, c.input);
    EXPECT_EQ(r.exitCode, c.exitCode) << c.args.join(u' ').toStdString() << "\n" << r.err.toStdString();
    EXPECT_FALSE(r.err.isEmpty()) << c.args.join(u' ').toStdString();
  }
}

}  // namespace
