#pragma once
// Small path and file helpers. Paths use '/' as the separator.

#include <QString>

namespace velora {

// The name after the last '/', or empty for a blank path.
QString FileNameOf(const QString& path);

// The extension of the file name without its dot, lower-cased; empty when there is none.
QString LowerExtension(const QString& path);

// The folder part of `path` including its trailing '/' (empty when there is none); for the exact
// word "program", the program's own folder with a trailing '/'.
QString ProgramFolderOr(const QString& path);

// Creates the folder of `path` (or `path` itself when it ends in '/') with all missing parents.
// True when the folder exists afterwards.
bool EnsureFolderOf(const QString& path);

// The file's size in kilobytes with two truncated decimals and a "K": 1075 bytes give "1.04K",
// 10 bytes "0.00K". Empty when the file cannot be read.
QString FileSizeText(const QString& path);

// Creates or replaces a UTF-8 text file holding `text` and one line break. The old file stays
// whole until the new one is complete.
bool WriteTextFile(const QString& path, const QString& text);

// Every line of a text file, each followed by one blank, in one string; empty when it cannot be
// read. UTF-8 is taken when the bytes are valid UTF-8, else GB18030 (older files).
QString ReadTextFileJoined(const QString& path);

}  // namespace velora
