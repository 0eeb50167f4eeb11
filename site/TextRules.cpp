// TextRules: CleanText and the string forms of the shared rules.
#include "site/TextRules.h"

namespace porvik {

// Only the appended part is cleaned: the loop starts at the old end of `out`, so control
// characters already there stay.
void AppendCleanText(std::string& out, std::string_view text) {
    const std::size_t start = out.size();
    out.append(text);
    for (std::size_t i = start; i < out.size(); ++i) {
        // Without the cast, a signed char from 0x80 up is negative and counts as below 0x20, so
        // UTF-8 letters would become blanks.
        if (static_cast<unsigned char>(out[i]) < 0x20) out[i] = ' ';
    }
}

std::string CleanText(std::string_view text) {
    std::string out;
    AppendCleanText(out, text);
    return out;
}

std::string ListingTitle(const Listing& listing) {
    TextBuilder out;
    ListingTitle(listing, out);
    // Moving the builder picks the rvalue overload of Text(), which hands over the string instead
    // of copying it.
    return std::move(out).Text();
}

std::string PageLink(const Listing& listing, std::string_view withoutUrl) {
    TextBuilder out;
    PageLink(listing, withoutUrl, out);
    return std::move(out).Text();
}

std::string ContactLines(const Listing& listing, EmailRow email) {
    TextBuilder out;
    ContactLines(listing, email, out);
    return std::move(out).Text();
}

std::string ContactSummary(const Listing& listing) {
    TextBuilder out;
    ContactSummary(listing, out);
    return std::move(out).Text();
}

std::string PictureBlock(const Listing& listing, const PictureForm& form) {
    TextBuilder out;
    PictureBlock(listing, form, out);
    return std::move(out).Text();
}

}  // namespace porvik
