#pragma once
// The data root (AppDir) and the fixed layout beneath it.

#include <QString>

namespace velora {

class AppPaths {
 public:
  // --home DIR, else $VELORA_HOME, else $XDG_DATA_HOME/velora, else ~/.local/share/velora.
  static QString resolveRoot(const QString& homeArgument = {});

  explicit AppPaths(QString root);

  const QString& root() const { return root_; }  // absolute, no trailing '/'
  QString file(const QString& relative) const;    // root + '/' + relative
  QString configIni() const;                      // config.ini
  QString dataDir() const;                        // data/
  QString userDatabase(const QString& userName) const;  // data/<user>.lcg
  QString backupDir() const;                      // data/dbbak/
  QString rotationBackup(const QString& userName, int slot) const;  // data/dbbak/<user>.lcg1|.lcg2
  QString pubinfoDatabase() const;                // data/pubinfo.lcg
  QString resDir() const;                         // res/
  QString tempDir() const;                        // temp/

 private:
  QString root_;
};

}  // namespace velora
