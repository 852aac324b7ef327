/*
 * Reads the vendor addresses from settings, each trimmed, and builds the help and feedback pages
 * by appending a fixed page to the home address.
 */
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
  VendorLinks links;
  links.home = settings.get(vendor::HomePage).trimmed();
  links.forum = settings.get(vendor::ForumPage).trimmed();
  links.pages[0] = settings.get(vendor::NewsPage).trimmed();
  links.pages[1] = settings.get(vendor::DownloadPage).trimmed();
  links.pages[2] = settings.get(vendor::MediaPage).trimmed();
  return links;
}

QString VendorLinks::onlineHelp() const { return under(home, QStringLiteral("/Bangzhu.htm")); }
QString VendorLinks::feedback() const { return under(home, QStringLiteral("/Jianyi.htm")); }

}  // namespace velora::ui
