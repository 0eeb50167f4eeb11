// SiteSettings: the theme and base URL kept under site.theme and site.base-url.
#include "site/SiteSettings.h"

#include "files/PorvikError.h"

namespace porvik {

namespace {

// Checks, normalizes, reads and stores the theme and base URL that a publishing run keeps in the
// database. BaseUrlRefusal guards both directions, a URL read back as well as one about to be
// stored, and NormalBaseUrl then fixes the stored form. Themes are stored by the text of ThemeName
// and read through ThemeNamed, so a change to one of these needs the same change in the other.
constexpr std::string_view kThemeKey = "site.theme";
constexpr std::string_view kBaseUrlKey = "site.base-url";

// Touches ASCII letters only and ignores the locale; other bytes pass through.
char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

/// The length of the scheme with its "://" ("http://" or "https://", any case), or 0.
std::size_t SchemeLength(std::string_view url) {
    for (const std::string_view scheme : {"http://", "https://"}) {
        if (url.size() < scheme.size()) continue;
        bool same = true;
        for (std::size_t i = 0; i < scheme.size(); ++i) same = same && Lower(url[i]) == scheme[i];
        if (same) return scheme.size();
    }
    return 0;
}

bool AllowedInBaseUrl(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~' || c == ':' || c == '/' || c == '%';
}

}  // namespace

std::string_view ThemeName(SiteTheme theme) {
    return theme == SiteTheme::Modern ? "modern" : "classic";
}

// The match is exact, so "Modern" with a capital gives no theme.
std::optional<SiteTheme> ThemeNamed(std::string_view name) {
    if (name == "classic") return SiteTheme::Classic;
    if (name == "modern") return SiteTheme::Modern;
    return std::nullopt;
}

std::string BaseUrlRefusal(std::string_view url) {
    const std::string shown = "the base URL \"" + std::string(url) + "\"";
    const std::size_t scheme = SchemeLength(url);
    if (scheme == 0) return shown + " does not begin with http:// or https://";
    // Tested before the characters are, so an overlong text is never repeated whole in a message.
    if (url.size() > kLongestBaseUrl)
        return shown.substr(0, 20) + "...\" is longer than " + std::to_string(kLongestBaseUrl) +
               " characters";
    for (const char c : url) {
        if (!AllowedInBaseUrl(c))
            return shown +
                   " holds a character other than letters, digits and - . _ ~ : / % (no query, "
                   "fragment, blank or user name)";
    }
    const std::string_view rest = url.substr(scheme);
    // Without a slash, find returns npos and the whole rest is the host. A rest of ":8080/x" gives
    // ":8080", a port without a host, and is refused.
    const std::string_view host = rest.substr(0, rest.find('/'));
    if (host.empty() || host.front() == ':' || host.front() == '.') return shown + " names no host";
    return {};
}

std::string NormalBaseUrl(std::string_view url) {
    std::string normal(url);
    // Only the scheme is lowered; the case of host and path is kept. The scheme's length also
    // stops the loop that removes closing slashes from eating into "://". A path ending in "/a//"
    // ends in "/a" afterwards.
    const std::size_t scheme = SchemeLength(normal);
    for (std::size_t i = 0; i < scheme; ++i) normal[i] = Lower(normal[i]);
    while (normal.size() > scheme && normal.back() == '/') normal.pop_back();
    return normal;
}

SiteSettings ReadSiteSettings(const DirectoryCursor& cursor) {
    SiteSettings read;
    const std::string file = cursor.DatabasePath().string();
    if (const auto theme = cursor.Setting(kThemeKey)) {
        const auto named = ThemeNamed(*theme);
        if (!named)
            throw PorvikError(PorvikError::Kind::Data,
                              "The database " + file + " keeps the theme \"" + *theme +
                                  "\", which is neither classic nor modern; publish with "
                                  "--theme to set it.",
                              file);
        read.theme = *named;
    }
    if (auto url = cursor.Setting(kBaseUrlKey)) {
        if (const std::string refusal = BaseUrlRefusal(*url); !refusal.empty())
            throw PorvikError(PorvikError::Kind::Data,
                              "The database " + file + " keeps a base URL that is refused: " +
                                  refusal + "; publish with --base-url to set it.",
                              file);
        // Taken over as it stands, because RememberSiteSettings stores only the normal form.
        read.baseUrl = std::move(*url);
    }
    return read;
}

void RememberSiteSettings(DirectoryCursor& cursor, std::optional<SiteTheme> theme,
                          const std::optional<std::string>& baseUrl) {
    // Runs before either setting is stored, so a refused URL does not leave a new theme behind.
    if (baseUrl) {
        if (const std::string refusal = BaseUrlRefusal(*baseUrl); !refusal.empty())
            throw PorvikError(PorvikError::Kind::Usage, "Refused: " + refusal + ".", *baseUrl);
    }
    // Writes only when the value differs. A setting that was never stored compares unequal to any
    // name, so the first one given is kept.
    if (theme && cursor.Setting(kThemeKey) != ThemeName(*theme))
        cursor.SetSetting(kThemeKey, ThemeName(*theme));
    if (baseUrl) {
        const std::string normal = NormalBaseUrl(*baseUrl);
        // Compares the normal form, so giving the same URL again with a slash at the end writes
        // nothing.
        if (cursor.Setting(kBaseUrlKey) != normal) cursor.SetSetting(kBaseUrlKey, normal);
    }
}

}  // namespace porvik
