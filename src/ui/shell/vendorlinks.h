#pragma once
// The vendor's web addresses. They are deployment settings in config.ini's [VENDOR] section and
// empty unless a deployment sets them; whatever would open an empty address is hidden or disabled.

#include "settings/settings.h"

#include <QString>

namespace velora::ui {

namespace vendor {
inline constexpr StringSetting HomePage{u"VENDOR", u"HomePage", u""};
inline constexpr StringSetting ForumPage{u"VENDOR", u"ForumPage", u""};
}  // namespace vendor

struct VendorLinks {
  QString home;
  QString forum;

  static VendorLinks read(const Settings& settings);
  // Pages under the home address; empty when there is no home address.
  QString onlineHelp() const;  // home + "/Bangzhu.htm"
  QString feedback() const;    // home + "/Jianyi.htm"
};

}  // namespace velora::ui
