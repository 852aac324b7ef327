#include "ui/shell/vendorlinks.h"

namespace velora::ui {

namespace {
QString under(const QString& home, const QString& page) {
  if (home.isEmpty()) return {};
  QString base = home;
  while (base.endsWith(u'/')) base.chop(1);
  return base + page;
}
}  // namespace

VendorLinks VendorLinks::read(const Settings& settings) {
  return {settings.get(vendor::HomePage).trimmed(), settings.get(vendor::ForumPage).trimmed()};
}

QString VendorLinks::onlineHelp() const { return under(home, QStringLiteral("/Bangzhu.htm")); }
QString VendorLinks::feedback() const { return under(home, QStringLiteral("/Jianyi.htm")); }

}  // namespace velora::ui
