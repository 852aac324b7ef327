#pragma once
// The vendor's web addresses. They are deployment settings in config.ini's [VENDOR] section and
// empty unless a deployment sets them; whatever would open an empty address is hidden or disabled.

#include "settings/settings.h"

#include <QString>

namespace velora::ui {

namespace vendor {
inline constexpr StringSetting HomePage{u"VENDOR", u"HomePage", u""};
inline constexpr StringSetting ForumPage{u"VENDOR", u"ForumPage", u""};
// The three pages of the views' toolbars: "在线资讯", "资料下载", "视听下载".
inline constexpr StringSetting NewsPage{u"VENDOR", u"NewsPage", u""};
inline constexpr StringSetting DownloadPage{u"VENDOR", u"DownloadPage", u""};
inline constexpr StringSetting MediaPage{u"VENDOR", u"MediaPage", u""};
}  // namespace vendor

struct VendorLinks {
  QString home;
  QString forum;
  QString pages[3];  // 0 "在线资讯", 1 "资料下载", 2 "视听下载"

  static VendorLinks read(const Settings& settings);
  // Pages under the home address; empty when there is no home address.
  QString onlineHelp() const;  // home + "/Bangzhu.htm"
  QString feedback() const;    // home + "/Jianyi.htm"
};

}  // namespace velora::ui
