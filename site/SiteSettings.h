// SiteSettings: what publishing remembers in the database between runs, the site's theme and
// its base URL, with the rules for a base URL that is given.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "directory/DirectoryCursor.h"

namespace porvik {

/// The page templates of a published site: the seed's pages (the default) or the modern ones.
enum class SiteTheme { Classic, Modern };

/// "classic" or "modern".
std::string_view ThemeName(SiteTheme theme);
/// The theme of that name; none for any other text.
std::optional<SiteTheme> ThemeNamed(std::string_view name);

/// Longest base URL taken: every address of the sitemap stays under the 2,048 characters that
/// search engines read (a page file's name is at most 255 bytes, 765 percent-encoded).
inline constexpr std::size_t kLongestBaseUrl = 1024;

/// Why `url` cannot be the site's base URL ("" when it can): http or https, a host, and only
/// letters, digits and - . _ ~ : / % (no query, fragment, blank, quote or user name).
std::string BaseUrlRefusal(std::string_view url);
/// The base URL as kept: its scheme in lower case and no slash at the end.
std::string NormalBaseUrl(std::string_view url);

struct SiteSettings {
    SiteTheme theme = SiteTheme::Classic;
    std::string baseUrl;  ///< "" when none was ever given
};

/// The settings the database keeps (the defaults for those never written). A kept value that is
/// no theme or no base URL is refused with PorvikError (Kind::Data) naming it.
SiteSettings ReadSiteSettings(const DirectoryCursor& cursor);
/// Keeps the theme and the base URL that were given (nothing for those not given); a base URL
/// must pass BaseUrlRefusal and is kept as NormalBaseUrl gives it.
void RememberSiteSettings(DirectoryCursor& cursor, std::optional<SiteTheme> theme,
                          const std::optional<std::string>& baseUrl);

}  // namespace porvik
