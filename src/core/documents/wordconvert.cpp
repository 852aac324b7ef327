/*
 * Runs the office converter on one file and manages the private folders that conversions and
 * opened attachments use. WordConverterProgram picks the program; ConvertWordToHtml starts it with
 * its own temporary profile and a time limit, and returns the written page only when the process
 * exits cleanly and the file exists. ConversionFolder names its folder after the process id.
 * RemoveLeftoverConversionFolders parses that id back out and removes folders whose process is
 * gone. ImportKindOf sorts an import file into word-processor file, page or binary, first by
 * suffix and then by its first bytes.
 */
#include "documents/wordconvert.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <sys/stat.h>
#include <unistd.h>

namespace velora::docs {

// A VELORA_SOFFICE value naming an executable file is used as it is; otherwise it is looked up as
// a name on the PATH. A set but unusable value gives an empty result, with no fall back to the
// default names.
QString WordConverterProgram() {
  const QString configured = qEnvironmentVariable("VELORA_SOFFICE");
  if (!configured.isEmpty()) {
    const QFileInfo info(configured);
    if (info.isFile() && info.isExecutable()) return info.absoluteFilePath();
    return QStandardPaths::findExecutable(configured);
  }
  for (const char* name : {"soffice", "libreoffice"}) {
    const QString found = QStandardPaths::findExecutable(QString::fromLatin1(name));
    if (!found.isEmpty()) return found;
  }
  return {};
}

bool WordConverterAvailable() { return !WordConverterProgram().isEmpty(); }

Result<QString> ConvertWordToHtml(const QString& sourceFile, const QString& outDir,
                                  std::chrono::milliseconds limit) {
  using R = Result<QString>;
  const QString program = WordConverterProgram();
  if (program.isEmpty()) return R::fail(QString::fromUtf16(kWordConverterMissing));
  // The reason goes on a new line after the fixed message; an empty reason leaves the fixed
  // message alone.
  const auto failed = [](const QString& why) {
    return R::fail(QString::fromUtf16(kWordConversionFailed) + (why.isEmpty() ? QString() : u'\n' + why));
  };
  const QFileInfo source(sourceFile);
  if (!source.isFile()) return failed(QStringLiteral("文件不存在：%1").arg(sourceFile));
  if (!QDir().mkpath(outDir)) return failed(QStringLiteral("无法创建文件夹：%1").arg(outDir));

  // A profile of its own: a running office program (or a stale lock) does not swallow the job.
  QTemporaryDir profile(QDir(outDir).filePath(QStringLiteral(".profile-XXXXXX")));
  if (!profile.isValid()) return failed(profile.errorString());

  QProcess process;
  process.setProgram(program);
  // UserInstallation takes a file URL, hence fromLocalFile. Paths are made absolute because the
  // child's working directory is not set here.
  process.setArguments({QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profile.path()).toString(),
                        QStringLiteral("--headless"), QStringLiteral("--norestore"), QStringLiteral("--nologo"),
                        QStringLiteral("--convert-to"), QStringLiteral("html"), QStringLiteral("--outdir"),
                        QDir(outDir).absolutePath(), source.absoluteFilePath()});
  // Merged channels let one readAll collect both streams, and their tail becomes the failure
  // reason.
  process.setProcessChannelMode(QProcess::MergedChannels);
  // What the converter writes (the page, its pictures) is for this user alone.
  process.setChildProcessModifier([] { ::umask(077); });
  process.start();
  if (!process.waitForStarted(10000)) return failed(process.errorString());
  // The default limit of 120000 ms is reported as 120 seconds when the converter times out. After
  // kill, up to 5 seconds are allowed to reap the process.
  if (!process.waitForFinished(static_cast<int>(limit.count()))) {
    process.kill();
    process.waitForFinished(5000);
    return failed(QStringLiteral("转换超时（%1 秒）。").arg(limit.count() / 1000));
  }
  const QString output = QString::fromLocal8Bit(process.readAll()).trimmed();
  // The expected output is named by completeBaseName, so "report.v2.docx" becomes
  // "report.v2.html". Exit code 0 alone is not taken as success: the file must exist too.
  const QString written = QDir(outDir).filePath(source.completeBaseName() + QStringLiteral(".html"));
  if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0 || !QFileInfo(written).isFile())
    return failed(output.right(400));
  return R::ok(written);
}

namespace {

// Folder names are this prefix, the process id, '-' and a random suffix;
// RemoveLeftoverConversionFolders relies on that layout.
const QString kConversionPrefix = QStringLiteral("velora-convert-");

QString runtimeRoot() {
  const QString xdg = qEnvironmentVariable("XDG_RUNTIME_DIR");
  // XDG_RUNTIME_DIR is used only when it names an existing folder.
  if (!xdg.isEmpty() && QFileInfo(xdg).isDir()) return xdg;
  return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
}

}  // namespace

// For example, "velora-convert-4242-XXXXXX", where QTemporaryDir fills in the X characters.
ConversionFolder::ConversionFolder()
    : dir_(QDir(runtimeRoot()).filePath(kConversionPrefix + QString::number(::getpid()) + QStringLiteral("-XXXXXX"))) {
  // QTemporaryDir makes it 0700 already; say so rather than rely on it.
  if (dir_.isValid()) QFile::setPermissions(dir_.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QString OpenedFilesFolder() {
  // Made on the first call and destroyed at normal exit, which removes the folder. If it could not
  // be made, callers get an empty path.
  static const ConversionFolder folder;
  return folder.isValid() ? folder.path() : QString();
}

void RemoveLeftoverConversionFolders() {
  const QDir root(runtimeRoot());
  for (const QFileInfo& entry : root.entryInfoList({kConversionPrefix + u'*'}, QDir::Dirs | QDir::Hidden | QDir::System)) {
    const QString rest = entry.fileName().mid(kConversionPrefix.size());
    bool isNumber = false;
    // For "velora-convert-4242-ab12Cd", rest is "4242-ab12Cd" and the id is 4242. Names without a
    // numeric id are left alone.
    const qint64 pid = rest.section(u'-', 0, 0).toLongLong(&isNumber);
    // Links are skipped, so the recursive removal never follows one.
    if (!isNumber || entry.isSymLink() || !entry.isDir()) continue;
    // A /proc entry for the id is taken to mean the process still runs, and this process's own
    // folder is always kept.
    if (pid == ::getpid() || QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid))) continue;  // still at work
    QDir(entry.absoluteFilePath()).removeRecursively();
  }
}

}  // namespace velora::docs

namespace velora::docs {

ImportKind ImportKindOf(const QString& fileName, const QByteArray& head) {
  const QString suffix = QFileInfo(fileName).suffix().toLower();
  // The suffix wins over content: a .docx is Word even though its bytes start like a zip archive.
  if (suffix == u"doc" || suffix == u"docx" || suffix == u"rtf" || suffix == u"odt") return ImportKind::Word;
  if (head.startsWith("{\\rtf")) return ImportKind::Word;
  // UTF-16 pages hold NUL bytes of their own.
  if (head.startsWith("\xFF\xFE") || head.startsWith("\xFE\xFF")) return ImportKind::Page;
  static const char* const kSignatures[] = {"PK\x03\x04", "\xD0\xCF\x11\xE0", "%PDF", "\x89PNG", "\xFF\xD8\xFF",
                                            "GIF8",       "\x7F" "ELF",       "\x1F\x8B", "7z\xBC\xAF", "Rar!",
                                            "\xFD" "7zXZ", "RIFF", "SQLite format 3"};
  for (const char* signature : kSignatures)
    if (head.startsWith(signature)) return ImportKind::Binary;
  // Any NUL byte in the head marks a file that is not a text page.
  if (head.contains('\0')) return ImportKind::Binary;
  return ImportKind::Page;
}

}  // namespace velora::docs
