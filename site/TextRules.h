// TextRules: the pieces of text that the listing page, the menu page and the index line share:
// CleanText, ListingTitle, PageLink, ContactLines, ContactSummary and PictureBlock.
//
// Each rule writes to an output that tells the format's fixed texts from field values, so each
// file decides how values are written (as stored in pages, with line breaks and markers defused
// in the index). The overloads that return std::string give the same text as UTF-8.
#pragma once

#include <concepts>
#include <string>
#include <string_view>

#include "directory/Listing.h"

namespace porvik {

/// Where a text rule writes: fixed texts of the format, field values as stored, and field
/// values after CleanText.
template <class Out>
concept TextOut = requires(Out& out, std::string_view text) {
    out.Literal(text);
    out.Value(text);
    out.CleanedValue(text);
};

/// The text with every character whose code is below 32 (the blank) replaced by one blank;
/// the length does not change (CR LF becomes two blanks).
std::string CleanText(std::string_view text);
/// Appends CleanText(text) to `out`.
void AppendCleanText(std::string& out, std::string_view text);

/// Builds a UTF-8 string from the rules: values and fixed texts alike are appended.
class TextBuilder {
  public:
    void Literal(std::string_view text) { text_.append(text); }
    void Value(std::string_view text) { text_.append(text); }
    void CleanedValue(std::string_view text) { AppendCleanText(text_, text); }
    const std::string& Text() const& { return text_; }
    std::string Text() && { return std::move(text_); }

  private:
    std::string text_;
};

/// The value of a present field (check IsPresent first).
inline std::string_view TextOf(const Listing& listing, int pos) {
    return *listing[pos];
}

/// WEBSITE if present, else NAME if present, else "No Name"; then " - " and FILENO when
/// FILENO is present.
template <TextOut Out>
void ListingTitle(const Listing& listing, Out& out) {
    if (IsPresent(listing[WEBSITE])) {
        out.Value(TextOf(listing, WEBSITE));
    } else if (IsPresent(listing[NAME])) {
        out.Value(TextOf(listing, NAME));
    } else {
        out.Literal("No Name");
    }
    if (IsPresent(listing[FILENO])) {
        out.Literal(" - ");
        out.Value(TextOf(listing, FILENO));
    }
}

/// URL when present, else the writer's own address for a listing without a page.
template <TextOut Out>
void PageLink(const Listing& listing, std::string_view withoutUrl, Out& out) {
    if (IsPresent(listing[URL])) {
        out.Value(TextOf(listing, URL));
    } else {
        out.Literal(withoutUrl);
    }
}

/// Whether ContactLines writes the EMAIL row (the listing page does, the menu page and the index
/// do not).
enum class EmailRow { Written, Left };

/// One row of the contact block: a field, its prefix, and its ending in ContactLines.
struct ContactRow {
    int field;
    std::string_view prefix;
    std::string_view lineEnding;
};

/// The rows in their order; Description is written after CleanText.
inline constexpr ContactRow kContactRows[] = {
    {CONTACT, "CONTACT: ", "<br>"},
    {ADDRESS1, "", "<br>"},
    {ADDRESS2, "", "<br>"},
    {CITY, "", "  "},
    {STATE, "", "  "},
    {ZIP, "", "<br>"},
    {DAYNO, "TEL.", "<br>"},
    {FAXNO, "FAX.", "<br>"},
    {NIGHTNO, "TEL.", "<br>"},
    {EMAIL, "EMAIL", "<br>"},
    {Description, "", "<br>"},
};

namespace detail {
/// Writes every present row: prefix, value, then `ending` or the row's own line ending.
template <TextOut Out>
void ContactRows(const Listing& listing, EmailRow email, const std::string_view* ending, Out& out) {
    for (const ContactRow& row : kContactRows) {
        if (row.field == EMAIL && email == EmailRow::Left) continue;
        if (!IsPresent(listing[row.field])) continue;
        if (!row.prefix.empty()) out.Literal(row.prefix);
        if (row.field == Description) {
            out.CleanedValue(TextOf(listing, row.field));
        } else {
            out.Value(TextOf(listing, row.field));
        }
        out.Literal(ending ? *ending : row.lineEnding);
    }
}
}  // namespace detail

/// The contact block of a page body: each present row as prefix, value and "<br>" (two blanks
/// after CITY and STATE, so CITY, STATE and ZIP share a line).
template <TextOut Out>
void ContactLines(const Listing& listing, EmailRow email, Out& out) {
    detail::ContactRows(listing, email, nullptr, out);
}

/// The same rows, EMAIL included, each ended by one blank (the listing page's description meta).
template <TextOut Out>
void ContactSummary(const Listing& listing, Out& out) {
    constexpr std::string_view kBlank = " ";
    detail::ContactRows(listing, EmailRow::Written, &kBlank, out);
}

/// The writer's form of the picture block: the start of the img tag up to its opening QUOTE,
/// the start of the link tag up to the QUOTE before the address, and whether "<br>" follows.
struct PictureForm {
    std::string_view imageStart;
    std::string_view linkStart;
    bool endsWithBreak;
};

/// Listing page: 100 by 100 picture, picture link with target "_top", then "<br>".
inline constexpr PictureForm kPagePicture{"<img align=right height=100 width=100 src=\"",
                                          "<a target=\"_top\" href=\"", true};
/// Menu page: 150 by 150 picture, picture link without target, then "<br>".
inline constexpr PictureForm kMenuPicture{"<img align=right height=150 width=150 src=\"",
                                          "<a href=\"", true};
/// Index line: borderless 100 by 100 picture, picture link without target, no "<br>".
inline constexpr PictureForm kIndexPicture{
    "<img align = right border=0 height=100 width=100 src=\"", "<a href=\"", false};

/// A picture address is used when present and not beginning with a number other than 0.
inline bool UsablePictureAddress(const FieldValue& value) {
    return IsPresent(value) && LeadingNumber(*value) == 0;
}

/// The img tag for GRAPHICS, inside a link to GRAP_LINK, then "<br>" when the form asks for it.
/// Either part is left out when its address is absent or begins with a non-zero number; a link
/// without a picture is written around nothing.
template <TextOut Out>
void PictureBlock(const Listing& listing, const PictureForm& form, Out& out) {
    const bool link = UsablePictureAddress(listing[GRAP_LINK]);
    if (link) {
        out.Literal(form.linkStart);
        out.Value(TextOf(listing, GRAP_LINK));
        out.Literal("\">");
    }
    if (UsablePictureAddress(listing[GRAPHICS])) {
        out.Literal(form.imageStart);
        out.Value(TextOf(listing, GRAPHICS));
        out.Literal("\">");
    }
    if (link) out.Literal("</a>");
    if (form.endsWithBreak) out.Literal("<br>");
}

/// The rules as UTF-8 strings.
std::string ListingTitle(const Listing& listing);
std::string PageLink(const Listing& listing, std::string_view withoutUrl);
std::string ContactLines(const Listing& listing, EmailRow email);
std::string ContactSummary(const Listing& listing);
std::string PictureBlock(const Listing& listing, const PictureForm& form);

}  // namespace porvik
