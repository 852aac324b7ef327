/*
 * Switches the program to Chinese in two stages. PreferChineseDates edits LC_TIME in the
 * environment before the application object exists; UseChineseLocale then sets the default QLocale
 * and installs two translators. The private translator answers every lookup through MissingQtText,
 * and the install order decides that Qt's qtbase translation is asked before it.
 */
#include "ui/widgets/chineselocale.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <cstring>

namespace velora::ui {

namespace {

// A prefix test, so "zh", "zh_CN.UTF-8" and "zh_TW" all count, while an empty value does not.
bool isChinese(const QByteArray& locale) { return locale.startsWith("zh"); }

// Asked after Qt's own translation, for the few texts that one does not carry.
class MissingTextTranslator : public QTranslator {
 public:
  using QTranslator::QTranslator;
  bool isEmpty() const override { return false; }
  QString translate(const char* context, const char* source, const char* disambiguation = nullptr,
                    int n = -1) const override {
    // Plural count and disambiguation play no part; an empty result lets Qt fall back to its other
    // translators or the source text.
    Q_UNUSED(disambiguation)
    Q_UNUSED(n)
    return MissingQtText(context, source);
  }
};

}  // namespace

void PreferChineseDates() {
  // A set LC_ALL overrides LC_TIME, so changing LC_TIME would have no effect.
  if (!qEnvironmentVariableIsEmpty("LC_ALL")) return;
  const QByteArray time = qgetenv("LC_TIME");
  // LC_TIME is checked when set, otherwise LANG: with no LC_TIME and LANG=en_US.UTF-8 this sets
  // LC_TIME, while LANG=zh_CN.UTF-8 leaves everything unchanged.
  if (isChinese(time.isEmpty() ? qgetenv("LANG") : time)) return;
  qputenv("LC_TIME", "zh_CN.UTF-8");
}

QString MissingQtText(const char* context, const char* source) {
  // Only the QAbstractFileIconProvider context is served; null pointers or any other context give
  // an empty string.
  if (!context || !source || std::strcmp(context, "QAbstractFileIconProvider") != 0) return {};
  static const struct {
    const char* source;
    const char16_t* text;
  } texts[] = {{"Folder", u"文件夹"}, {"File Folder", u"文件夹"}, {"Drive", u"驱动器"},
               {"File", u"文件"},     {"%1 File", u"%1 文件"},  {"Shortcut", u"快捷方式"},
               {"Alias", u"替身"},    {"Unknown", u"未知"}};
  // Exact, case-sensitive match; "%1 File" keeps its placeholder so Qt's own arg() still fills in
  // the type.
  for (const auto& t : texts)
    if (std::strcmp(t.source, source) == 0) return QString::fromUtf16(t.text);
  return {};
}

bool UseChineseLocale(QCoreApplication& app) {
  const QLocale chinese(QLocale::Chinese, QLocale::China);
  QLocale::setDefault(chinese);
  // Installed first, so it is asked last: Qt's translation wins wherever it has the text.
  QCoreApplication::installTranslator(new MissingTextTranslator(&app));
  // Parented to the application, which deletes it on exit; on a failed load it is deleted here
  // instead.
  auto* translator = new QTranslator(&app);
  if (!translator->load(chinese, QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete translator;
    // The default locale and the missing-text translator stay in place even when qtbase's
    // translation is absent.
    return false;
  }
  QCoreApplication::installTranslator(translator);
  return true;
}

}  // namespace velora::ui
