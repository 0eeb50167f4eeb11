// ThemeCheck: the pre-publish warnings that depend on how the theme writes a value: HTML tags in
// a value the modern theme shows as text, and a WEBSITE that looks like a web address (it is the
// page's title in both themes).
#pragma once

#include <cstdint>
#include <vector>

#include "directory/Listing.h"
#include "site/PublishCheck.h"
#include "site/SiteSettings.h"

namespace porvik {

/// Appends the theme's warnings on one listing, in field order.
void CheckThemeRules(const Listing& listing, std::int64_t position, SiteTheme theme,
                     std::vector<PublishFinding>& out);

}  // namespace porvik
