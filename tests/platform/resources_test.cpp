// The carried default files: written under AppDir/res/ once, never over a user's own file.

#include "platform/bundledresources.h"
#include "platform_test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolBar>
#include <QTreeView>
#include <QVBoxLayout>
#include <QTemporaryDir>

namespace velora {
namespace {

// Returns an empty array when the file cannot be opened, so callers compare against empty bytes
// rather than getting an error.
QByteArray ReadBytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Pins the whole carried list: the fixed skins, sound and icon plus the editor defaults built
// below. A file that is added or dropped fails here, and so does any change in order, because the
// expected list is sorted before the comparison.
TEST(BundledResources, TheExpectedFilesAreCarried) {
  const QStringList expected = {
      QStringLiteral("res/skins/mainskin.uskn"), QStringLiteral("res/skins/myskin1.uskn"),
      QStringLiteral("res/skins/myskin2.uskn"),  QStringLiteral("res/skins/myskin3.uskn"),
      QStringLiteral("res/skins/myskin4.uskn"),  QStringLiteral("res/sound/DefaultAlarm.wav"),
      QStringLiteral("res/style/默认日历.ico"),
  };
  // The HTML editor's defaults.
  QStringList editor;
  // Names are zero-padded to two digits: n = 7 gives "res/Emotions/07.png" and n = 30 gives
  // "res/Emotions/30.png", which makes 30 names in all.
  for (int n = 1; n <= 30; ++n) editor << QStringLiteral("res/Emotions/%1.png").arg(n, 2, 10, QChar(u'0'));
  // Twelve weather icons, each named as the word plus ".png" under res/WeatherIcons/.
  for (const char16_t* w : {u"冰雹", u"多云", u"大雨", u"小雨", u"晴", u"晴转多云", u"阴", u"雨夹雪", u"雪", u"雷阵雨",
                            u"雾", u"风"})
    editor << QStringLiteral("res/WeatherIcons/") + QString::fromUtf16(w) + QStringLiteral(".png");
  editor << QStringLiteral("res/backgroundimg/淡蓝渐变.jpg") << QStringLiteral("res/backgroundimg/米色方格.jpg");
  // Each of the three templates adds a page under 模板 and a thumbnail with the same base name under
  // 模板缩略图; the next test depends on this pairing.
  for (const char16_t* t : {u"信笺", u"绿草", u"蓝天"}) {
    editor << QStringLiteral("res/template/模板/") + QString::fromUtf16(t) + QStringLiteral(".htm");
    editor << QStringLiteral("res/template/模板缩略图/") + QString::fromUtf16(t) + QStringLiteral(".jpg");
  }
  // The letter background sits beside the pages, but it is a picture, so it has no thumbnail of
  // its own.
  editor << QStringLiteral("res/template/模板/信笺背景.jpg");
  QStringList all = expected + editor;
  // The sort is case-sensitive by default, so BundledResourceFiles must return its names in
  // exactly that order.
  all.sort();
  EXPECT_EQ(BundledResourceFiles(), all);
}

// Only the editor folders are checked here. Each page must declare UTF-8, contain no script and
// have its thumbnail. Every other file there must load as an image, and all of them together must
// stay under 300 KiB.
TEST(BundledResources, EditorDefaultsAreSmallPicturesAndPagesWithThumbnails) {
  qint64 total = 0;
  for (const QString& relative : BundledResourceFiles()) {
    const QString path = BundledResourcePath(relative);
    // The skins, the sound and the calendar icon reach continue, so they count toward neither the
    // size limit nor the image check.
    if (!relative.startsWith(QStringLiteral("res/Emotions")) && !relative.startsWith(QStringLiteral("res/WeatherIcons")) &&
        !relative.startsWith(QStringLiteral("res/template")) && !relative.startsWith(QStringLiteral("res/backgroundimg")))
      continue;
    // QFileInfo reports size 0 for a missing file, so a missing resource does not raise the total;
    // it fails at the page or image check instead.
    total += QFileInfo(path).size();
    if (relative.endsWith(QStringLiteral(".htm"))) {
      const QString page = QString::fromUtf8(ReadBytes(path));
      EXPECT_TRUE(page.contains(QStringLiteral("charset=utf-8"))) << relative.toStdString();
      EXPECT_FALSE(page.contains(QStringLiteral("<script"), Qt::CaseInsensitive));
      QString thumb = relative;
      // Maps a page to its thumbnail: "res/template/模板/绿草.htm" becomes
      // "res/template/模板缩略图/绿草.jpg". replace edits thumb in place and returns it, which is why
      // both replacements can be chained.
      thumb.replace(QStringLiteral("/模板/"), QStringLiteral("/模板缩略图/")).replace(QStringLiteral(".htm"), QStringLiteral(".jpg"));
      EXPECT_TRUE(BundledResourceFiles().contains(thumb)) << thumb.toStdString();
    } else {
      // This branch covers every .png and .jpg in the editor folders, including 信笺背景.jpg. A path
      // whose format cannot be read gives a null QImage.
      EXPECT_FALSE(QImage(path).isNull()) << relative.toStdString();
    }
  }
  // 300 * 1024 = 307200 bytes is the limit for all editor files together.
  EXPECT_LT(total, 300 * 1024);
}

// No carried file lives in res/flash, yet after writing it must exist as a directory with no
// entries.
TEST(BundledResources, TheFlashFolderIsMadeEmpty) {
  QTemporaryDir root;
  const AppPaths paths(root.path());
  // This is an assert, not an expect, because the folder checks mean nothing if the write failed.
  ASSERT_TRUE(WriteBundledResources(paths).isOk());
  const QDir flash(paths.file(QStringLiteral("res/flash")));
  EXPECT_TRUE(flash.exists());
  EXPECT_TRUE(flash.isEmpty());
}

// Compares every written file byte for byte with its carried copy, then spot-checks that the
// sound, the icon and the skins have contents that fit their types.
TEST(BundledResources, WrittenWhenMissingAndUsable) {
  QTemporaryDir root;
  ASSERT_TRUE(root.isValid());
  const AppPaths paths(root.path());
  ASSERT_TRUE(WriteBundledResources(paths).isOk());
  for (const QString& relative : BundledResourceFiles()) {
    const QString path = paths.file(relative);
    EXPECT_EQ(ReadBytes(path), ReadBytes(BundledResourcePath(relative))) << relative.toStdString();
  }
  // The files are what their names say.
  const QByteArray wav = ReadBytes(paths.file(QStringLiteral("res/sound/DefaultAlarm.wav")));
  // A WAV file starts with "RIFF", then a four-byte size, then "WAVE" at offset 8; mid(8, 4) reads
  // exactly those four bytes.
  EXPECT_TRUE(wav.startsWith("RIFF") && wav.mid(8, 4) == "WAVE");
  EXPECT_LT(wav.size(), 100 * 1024);
  const QImage icon(paths.file(QStringLiteral("res/style/默认日历.ico")));
  EXPECT_FALSE(icon.isNull());
  for (int n = 1; n <= 4; ++n) {
    // %1 takes the values 1 to 4, so all four desk skins are checked; mainskin is not part of this
    // loop.
    const QByteArray skin = ReadBytes(paths.file(QStringLiteral("res/skins/myskin%1.uskn").arg(n)));
    EXPECT_TRUE(skin.contains("QToolButton")) << n;  // a style sheet, not a placeholder
  }
  // Each desk-calendar skin has its own colours.
  EXPECT_NE(ReadBytes(paths.file(QStringLiteral("res/skins/myskin1.uskn"))),
            ReadBytes(paths.file(QStringLiteral("res/skins/myskin3.uskn"))));
}

// Three writes into the same folder check one rule each: a skin the user made before the first
// write, a sound edited after it, and a main skin deleted later.
TEST(BundledResources, ExistingFilesAreNeverOverwritten) {
  QTemporaryDir root;
  ASSERT_TRUE(root.isValid());
  const AppPaths paths(root.path());
  const QString mine = paths.file(QStringLiteral("res/skins/myskin2.uskn"));
  // The skins folder has to be created by hand, because the user's file is written before any
  // bundled write has run.
  ASSERT_TRUE(QDir().mkpath(QFileInfo(mine).absolutePath()));
  {
    QFile f(mine);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("QWidget { background: black; }");
  }
  // This first write also lays down every other file, so the sound exists for the edit below.
  ASSERT_TRUE(WriteBundledResources(paths).isOk());
  EXPECT_EQ(ReadBytes(mine), QByteArray("QWidget { background: black; }"));

  // A second start finds everything in place and leaves the sound alone, even if edited.
  const QString sound = paths.file(QStringLiteral("res/sound/DefaultAlarm.wav"));
  {
    QFile f(sound);
    // Truncate cuts the full-size wav down to the new text, so the read-back sees only "my own
    // chime".
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("my own chime");
  }
  ASSERT_TRUE(WriteBundledResources(paths).isOk());
  EXPECT_EQ(ReadBytes(sound), QByteArray("my own chime"));

  // A removed file comes back.
  ASSERT_TRUE(QFile::remove(paths.file(QStringLiteral("res/skins/mainskin.uskn"))));
  // Only the deleted file is written again; the edited sound and the user's skin stay as they are.
  ASSERT_TRUE(WriteBundledResources(paths).isOk());
  EXPECT_EQ(ReadBytes(paths.file(QStringLiteral("res/skins/mainskin.uskn"))),
            ReadBytes(BundledResourcePath(QStringLiteral("res/skins/mainskin.uskn"))));
}

// One file that cannot be written turns the whole result into an error naming that file's relative
// path, but the other files are still written.
TEST(BundledResources, FailureNamesTheFileAndTheRestAreStillWritten) {
  QTemporaryDir root;
  ASSERT_TRUE(root.isValid());
  const AppPaths paths(root.path());
  // "res/sound" is a file, so the sound's folder cannot be made.
  ASSERT_TRUE(QDir().mkpath(paths.file(QStringLiteral("res"))));
  {
    // Opening for writing and closing at the end of the scope leaves an empty file, and nothing
    // more is needed.
    QFile f(paths.file(QStringLiteral("res/sound")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  const Status status = WriteBundledResources(paths);
  ASSERT_FALSE(status.isOk());
  EXPECT_TRUE(status.error().contains(u"res/sound/DefaultAlarm.wav")) << status.error().toStdString();
  // res/skins sorts before res/sound and res/style sorts after it, so checking both covers files
  // on either side of the failing one in the sorted list.
  EXPECT_TRUE(QFile::exists(paths.file(QStringLiteral("res/skins/mainskin.uskn"))));
  EXPECT_TRUE(QFile::exists(paths.file(QStringLiteral("res/style/默认日历.ico"))));
}

// Collects the messages caught while one skin is applied; it is cleared before each skin.
QStringList g_styleWarnings;
// Keeps only messages that mention "style" or "parse" in any case. All other messages are dropped
// and are not passed on to the previous handler.
void CollectStyleWarnings(QtMsgType, const QMessageLogContext&, const QString& text) {
  if (text.contains(u"style", Qt::CaseInsensitive) || text.contains(u"parse", Qt::CaseInsensitive)) {
    g_styleWarnings << text;
  }
}

// Applies each .uskn sheet to a window holding the kinds of widget the skins style, and fails if
// Qt logs any style or parse message while the window is polished and painted.
TEST(BundledResources, SkinsAreValidStyleSheets) {
  for (const QString& relative : BundledResourceFiles()) {
    if (!relative.endsWith(u".uskn")) continue;
    QFile f(BundledResourcePath(relative));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString sheet = QString::fromUtf8(f.readAll());

    g_styleWarnings.clear();
    // The handler goes back only after the window has been destroyed, so messages raised during
    // teardown are still collected.
    const QtMessageHandler previous = qInstallMessageHandler(CollectStyleWarnings);
    {
      // The window lives in its own scope so that it and its children are destroyed before the
      // previous handler is restored.
      QMainWindow window;
      window.menuBar()->addMenu(QStringLiteral("文件(&F) "))->addAction(QStringLiteral("退出"));
      window.addToolBar(QStringLiteral("views"))->addAction(QStringLiteral("成功今日"));
      // The central widget is given to the window and the others to the layout, so all of them are
      // deleted together with the window.
      auto* central = new QWidget;
      // The object name lets a sheet address this panel with a #deskCalendar selector.
      central->setObjectName(QStringLiteral("deskCalendar"));
      auto* layout = new QVBoxLayout(central);
      layout->addWidget(new QLabel(QStringLiteral("腊月初八")));
      layout->addWidget(new QLineEdit);
      layout->addWidget(new QPushButton(QStringLiteral("确定")));
      layout->addWidget(new QTreeView);
      auto* tabs = new QTabWidget;
      tabs->addTab(new QWidget, QStringLiteral("系统"));
      layout->addWidget(tabs);
      window.setCentralWidget(central);
      window.statusBar()->showMessage(QStringLiteral("Velora"));
      // The sheet is set before show, so the first polish already uses it.
      window.setStyleSheet(sheet);
      window.show();
      window.grab();  // polish and paint every widget with the sheet
    }
    qInstallMessageHandler(previous);
    EXPECT_TRUE(g_styleWarnings.isEmpty()) << relative.toStdString() << ": "
                                           << g_styleWarnings.join(u'\n').toStdString();
  }
}

// Saving creates missing parent folders such as "deep/er" and returns true. A ":/" resource path
// that does not exist returns false and leaves no target file behind.
TEST(BundledResources, SaveResourceToFile) {
  QTemporaryDir root;
  ASSERT_TRUE(root.isValid());
  const QString target = root.filePath(QStringLiteral("deep/er/skin.uskn"));
  EXPECT_TRUE(SaveResourceToFile(BundledResourcePath(QStringLiteral("res/skins/myskin4.uskn")), target));
  EXPECT_FALSE(ReadBytes(target).isEmpty());
  EXPECT_FALSE(SaveResourceToFile(QStringLiteral(":/velora/platform/res/none.bin"), root.filePath(QStringLiteral("x"))));
  EXPECT_FALSE(QFile::exists(root.filePath(QStringLiteral("x"))));
}

}  // namespace
}  // namespace velora
