#pragma once
// Default files the program carries and writes under AppDir/res/ when they are missing: the
// default alarm sound, the default calendar icon, the main skin and the four desk-calendar skins.
// Users may replace or add files there; an existing file is never overwritten.

#include "common/apppaths.h"
#include "common/result.h"

#include <QString>
#include <QStringList>

namespace velora {

// Relative to AppDir: "res/sound/DefaultAlarm.wav", "res/style/默认日历.ico",
// "res/skins/mainskin.uskn", "res/skins/myskin1.uskn" … "myskin4.uskn", and the HTML editor's
// emoticons (res/Emotions/), weather icons (res/WeatherIcons/), page templates with thumbnails
// (res/template/模板/, res/template/模板缩略图/) and background pictures (res/backgroundimg/).
QStringList BundledResourceFiles();

// Folders made under AppDir on first start even when nothing is carried for them ("res/flash").
QStringList BundledResourceFolders();

// Qt resource path of a bundled file given by its AppDir-relative path ("res/skins/myskin2.uskn").
QString BundledResourcePath(const QString& relativePath);

// Writes every bundled file that is missing (creating its folders). Fails, naming the files,
// when one could not be written; the others are still written.
Status WriteBundledResources(const AppPaths& paths);

// Writes a resource carried by the program to `path`, replacing the file; false on any error.
// The file is complete or absent, never half written.
bool SaveResourceToFile(const QString& resourcePath, const QString& path);

// The resources live in a static library: this registers them (safe to call repeatedly).
void InitPlatformResources();

}  // namespace velora
