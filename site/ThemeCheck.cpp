// ThemeCheck: the tag rule of the modern theme and the WEBSITE rule of both.
#include "site/ThemeCheck.h"

#include <string_view>

#include "site/TextRules.h"

namespace porvik {

namespace {

// Compares ASCII ranges, so the locale plays no part and a negative char, such as a byte of a
// UTF-8 sequence, is simply no letter.
bool IsLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

/// An HTML tag: "<" then a letter, "/" and a letter, or "!", and a ">" after it.
bool HoldsTag(std::string_view value) {
    // Tries each "<" in turn, as an early one may be plain text: in "<3 <br>" the first is
    // followed by a digit and is passed over, the second opens a tag.
    for (std::size_t at = value.find('<'); at != std::string_view::npos;
         at = value.find('<', at + 1)) {
        const std::string_view rest = value.substr(at + 1);
        const bool opens =
            !rest.empty() && (IsLetter(rest[0]) || rest[0] == '!' ||
                              (rest.size() > 1 && rest[0] == '/' && IsLetter(rest[1])));
        // The ">" may stand anywhere later, so "<b or c>" counts as a tag while "a < b > c" and an
        // unclosed "<b" do not.
        if (opens && rest.find('>') != std::string_view::npos) return true;
    }
    return false;
}

bool StartsWithFolded(std::string_view value, std::string_view lowerStart) {
    if (value.size() < lowerStart.size()) return false;
    for (std::size_t i = 0; i < lowerStart.size(); ++i) {
        char c = value[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != lowerStart[i]) return false;
    }
    return true;
}

/// The fields the modern page writes as text.
constexpr int kShownFields[] = {NAME,  CONTACT, ADDRESS1, ADDRESS2, CITY,    STATE,      ZIP,
                                DAYNO, FAXNO,   NIGHTNO,  EMAIL,    WEBSITE, Description};

}  // namespace

void CheckThemeRules(const Listing& listing, std::int64_t position, SiteTheme theme,
                     std::vector<PublishFinding>& out) {
    const std::string fileno = IsPresent(listing[FILENO]) ? *listing[FILENO] : std::string();
    const auto add = [&](int field, std::string text) {
        out.push_back(
            {position, fileno, field, PublishFinding::Severity::Warning, std::move(text)});
    };
    if (IsPresent(listing[WEBSITE])) {
        const std::string_view website = TextOf(listing, WEBSITE);
        if (StartsWithFolded(website, "http://") || StartsWithFolded(website, "https://") ||
            StartsWithFolded(website, "www.")) {
            add(WEBSITE,
                "looks like a web address, but WEBSITE is the page's title and takes the place "
                "of NAME there; a web address belongs in URL");
        }
    }
    if (theme != SiteTheme::Modern) return;
    for (const int field : kShownFields) {
        if (field == NAME && IsPresent(listing[WEBSITE])) continue;  // not shown: WEBSITE wins
        // IsPresent goes first because the value is dereferenced right after it.
        if (!IsPresent(listing[field]) || !HoldsTag(*listing[field])) continue;
        add(field,
            "HTML tags, which the modern theme writes as text: visitors see them as they are "
            "typed");
    }
}

}  // namespace porvik
