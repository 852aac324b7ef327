#pragma once
// Word-processor files (doc, docx, rtf, odt) to HTML through LibreOffice run headless: one
// process, started from an argument list (never a shell command line), with a time limit and a
// private profile so a running office program is not disturbed.

#include "common/result.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <chrono>

namespace velora::docs {

inline constexpr char16_t kWordConverterMissing[] =
    u"没有找到文档转换程序（LibreOffice），无法导入Word文档。请先安装 LibreOffice。";
inline constexpr char16_t kWordConversionFailed[] = u"Word文档转换失败！";

// The converter's program ("soffice" or "libreoffice" on the PATH, or $VELORA_SOFFICE); empty
// when there is none.
QString WordConverterProgram();
bool WordConverterAvailable();

// Converts `sourceFile` into `outDir` (created when missing) and returns the HTML file written
// there, pictures beside it. Fails with kWordConverterMissing when there is no converter, with
// kWordConversionFailed (and the reason) when it fails or runs longer than `limit`.
Result<QString> ConvertWordToHtml(const QString& sourceFile, const QString& outDir,
                                  std::chrono::milliseconds limit = std::chrono::seconds(120));

// The folder a conversion writes to: the converter needs files, and they hold the document's text.
// It lives under $XDG_RUNTIME_DIR (a private runtime folder when that is not set), is 0700, is
// named after this process, and goes with the object; the converter's files are made 0600.
class ConversionFolder {
 public:
  ConversionFolder();
  bool isValid() const { return dir_.isValid(); }
  QString path() const { return dir_.path(); }

 private:
  QTemporaryDir dir_;
};

// The folder for stored attachments handed to another program to open: such a program needs a
// file. One ConversionFolder for the life of the process, so what was opened goes when the
// program ends, and a killed program's folder goes at the next start.
QString OpenedFilesFolder();

// Removes the conversion folders of processes no longer running (a killed program's leftovers).
void RemoveLeftoverConversionFolders();

}  // namespace velora::docs

namespace velora::docs {

// What a file given to the import is, judged by its first bytes (`head`, kImportSniffBytes of them
// where the file has them) and its name: a word-processor file (.doc, .docx, .rtf, .odt, or RTF
// text under any name), a page (text), or another binary file (a NUL byte, or the signature of an
// archive, a picture, a PDF or a program).
enum class ImportKind { Page, Word, Binary };
inline constexpr qint64 kImportSniffBytes = 64 * 1024;
ImportKind ImportKindOf(const QString& fileName, const QByteArray& head);

}  // namespace velora::docs
