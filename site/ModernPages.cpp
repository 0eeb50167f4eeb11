// ModernPages: the head and frame every modern page shares, the listing page, the list pages.
#include "site/ModernPages.h"

#include <algorithm>
#include <tuple>

#include "site/ListingJsonLd.h"
#include "site/SupportPages.h"
#include "site/TextRules.h"

namespace porvik {

namespace {

/// The theme's style: one column that narrows with the screen, long words broken rather than
/// widening the page, text of 16 px at least.
constexpr std::string_view kStyle =
    "<style>"
    "body{margin:0;font:16px/1.5 system-ui,sans-serif;color:#1f2a36;background:#fff}"
    "header,main,footer{box-sizing:border-box;max-width:48rem;margin:0 auto;padding:.75rem 1rem}"
    "header{display:flex;flex-wrap:wrap;gap:.5rem 1rem;align-items:center;"
    "border-bottom:1px solid #d5dbe1}"
    "header form{display:flex;flex:1 1 14rem;gap:.5rem;margin:0}"
    "input{font:inherit;padding:.35rem .6rem}input[type=search]{flex:1;min-width:0}"
    "main,h1,address,li{overflow-wrap:anywhere}h1{font-size:1.6rem;line-height:1.25}"
    "address{font-style:normal}img{max-width:100%;height:auto;float:right;margin:0 0 1rem 1rem}"
    "a{color:#1f4f99}footer{border-top:1px solid #d5dbe1;color:#56606b}"
    "ol{padding-left:2.5rem}li{margin:.2rem 0}nav.pages{display:flex;gap:1rem;flex-wrap:wrap}"
    "</style>";

void PutHead(OutputFile& file, const auto& putTitle) {
    file.Literal(
        "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>");
    putTitle();
    file.Literal("</title>\n");
}

void PutHeader(OutputFile& file) {
    file.Literal("<body>\n<header><nav><a href=\"newsites.htm\">All listings</a></nav>");
    PutSearchForm(file);
    file.Literal("</header>\n");
}

void PutFooter(OutputFile& file) {
    file.Literal(
        "<footer><a href=\"newsites.htm\">All listings</a> | "
        "<a href=\"../dranovex/index.htm\">Search</a></footer>\n</body></html>\n");
}

void PutTitle(const Listing& listing, OutputFile& file) {
    TextBuilder title;
    ListingTitle(listing, title);
    file.MarkupValue(title.Text());
}

/// A link to `address` around `text`, or the text alone when the address is not linkable.
void PutLink(OutputFile& file, std::string_view address, std::string_view text, bool mail = false,
             std::string_view prefix = "") {
    const bool link = LinkableAddress(address, mail);
    if (link) {
        file.Literal("<a href=\"");
        file.Literal(prefix);
        file.MarkupValue(address);
        file.Literal("\">");
    }
    file.MarkupValue(text);
    if (link) file.Literal("</a>");
}

/// The picture (GRAPHICS) inside its link (GRAP_LINK), as the classic page places them.
void PutPicture(const Listing& listing, OutputFile& file) {
    const bool picture =
        UsablePictureAddress(listing[GRAPHICS]) && LinkableAddress(TextOf(listing, GRAPHICS));
    const bool link =
        UsablePictureAddress(listing[GRAP_LINK]) && LinkableAddress(TextOf(listing, GRAP_LINK));
    if (!picture) return;  // a link around nothing shows nothing
    if (link) {
        file.Literal("<a href=\"");
        file.MarkupValue(TextOf(listing, GRAP_LINK));
        file.Literal("\">");
    }
    file.Literal("<img src=\"");
    file.MarkupValue(TextOf(listing, GRAPHICS));
    file.Literal("\" width=\"100\" height=\"100\" alt=\"\">");
    if (link) file.Literal("</a>");
    file.Literal("\n");
}

/// A telephone number, linked for a phone's dialler when it holds a digit.
void PutTelephone(const Listing& listing, int field, std::string_view label, OutputFile& file) {
    if (!IsPresent(listing[field])) return;
    const std::string_view number = TextOf(listing, field);
    std::string dial;
    for (const char c : number) {
        if ((c >= '0' && c <= '9') || (c == '+' && dial.empty())) dial += c;
    }
    file.Literal(label);
    if (dial.find_first_of("0123456789") != std::string::npos) {
        file.Literal("<a href=\"tel:");
        file.Literal(dial);
        file.Literal("\">");
        file.MarkupValue(number);
        file.Literal("</a>");
    } else {
        file.MarkupValue(number);
    }
    file.Literal("<br>\n");
}

void PutAddress(const Listing& listing, OutputFile& file) {
    const auto present = [&listing](int field) { return IsPresent(listing[field]); };
    file.Literal("<address>\n");
    if (present(CONTACT)) {
        file.Literal("Contact: ");
        file.MarkupValue(TextOf(listing, CONTACT));
        file.Literal("<br>\n");
    }
    for (const int field : {ADDRESS1, ADDRESS2}) {
        if (!present(field)) continue;
        file.MarkupValue(TextOf(listing, field));
        file.Literal("<br>\n");
    }
    bool town = false;
    for (const int field : {CITY, STATE, ZIP}) {
        if (!present(field)) continue;
        if (town) file.Literal(" ");
        file.MarkupValue(TextOf(listing, field));
        town = true;
    }
    if (town) file.Literal("<br>\n");
    PutTelephone(listing, DAYNO, "Tel. ", file);
    if (present(FAXNO)) {
        file.Literal("Fax ");
        file.MarkupValue(TextOf(listing, FAXNO));
        file.Literal("<br>\n");
    }
    PutTelephone(listing, NIGHTNO, "Night tel. ", file);
    if (present(EMAIL)) {
        file.Literal("E-mail ");
        PutLink(file, TextOf(listing, EMAIL), TextOf(listing, EMAIL), true, "mailto:");
        file.Literal("<br>\n");
    }
    file.Literal("</address>\n");
}

char Folded(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

std::string ListPageName(std::size_t page) {
    return page <= 1 ? "newsites.htm" : "newsites-" + std::to_string(page) + ".htm";
}

void PutModernListingPage(const Listing& listing, std::string_view pageFolderUrl,
                          OutputFile& file) {
    PutHead(file, [&] { PutTitle(listing, file); });
    file.Literal("<meta name=\"description\" content=\"");
    TextBuilder summary;
    ContactSummary(listing, summary);
    file.MarkupValue(summary.Text());
    file.Literal("\">\n");
    if (IsPresent(listing[Keywords])) {
        file.Literal("<meta name=\"keywords\" content=\"");
        file.MarkupValue(CleanText(TextOf(listing, Keywords)));
        file.Literal("\">\n");
    }
    file.Literal(kStyle);
    file.Literal("\n");
    PutLocalBusinessScript(listing, pageFolderUrl, file);
    file.Literal("\n</head>\n");
    PutHeader(file);
    file.Literal("<main><article>\n<h1>");
    TextBuilder title;
    ListingTitle(listing, title);
    if (IsPresent(listing[URL])) {
        PutLink(file, TextOf(listing, URL), title.Text());
    } else {
        file.MarkupValue(title.Text());
    }
    file.Literal("</h1>\n");
    PutPicture(listing, file);
    PutAddress(listing, file);
    if (IsPresent(listing[Description])) {
        file.Literal("<p>");
        file.MarkupValue(CleanText(TextOf(listing, Description)));
        file.Literal("</p>\n");
    }
    file.Literal("</article></main>\n");
    PutFooter(file);
}

void ListEntries::Add(std::string_view title, std::string_view fileno) {
    // A field holds at most a few thousand characters, far below the sizes' 4 GB.
    lines_.push_back({text_.size(), static_cast<std::uint32_t>(title.size()),
                      static_cast<std::uint32_t>(fileno.size())});
    text_ += title;
    text_ += fileno;
}

void ListEntries::Sort() {
    const auto before = [](char x, char y) {
        return static_cast<unsigned char>(Folded(x)) < static_cast<unsigned char>(Folded(y));
    };
    const std::string_view text = text_;
    std::sort(lines_.begin(), lines_.end(), [&](const Line& a, const Line& b) {
        const std::string_view aTitle = text.substr(a.at, a.titleSize);
        const std::string_view bTitle = text.substr(b.at, b.titleSize);
        if (std::lexicographical_compare(aTitle.begin(), aTitle.end(), bTitle.begin(), bTitle.end(),
                                         before))
            return true;
        if (std::lexicographical_compare(bTitle.begin(), bTitle.end(), aTitle.begin(), aTitle.end(),
                                         before))
            return false;
        const std::string_view aFileno = text.substr(a.at + a.titleSize, a.filenoSize);
        const std::string_view bFileno = text.substr(b.at + b.titleSize, b.filenoSize);
        return std::tie(aFileno, aTitle) < std::tie(bFileno, bTitle);
    });
}

std::size_t ListPageCount(std::size_t count) {
    return count == 0 ? 1 : (count + kListPageSize - 1) / kListPageSize;
}

void PutModernListPage(const ListEntries& entries, std::size_t page, std::size_t pages,
                       OutputFile& file) {
    const std::string where = "page " + std::to_string(page) + " of " + std::to_string(pages);
    PutHead(file, [&] { file.Literal("All listings, " + where); });
    file.Literal(kStyle);
    file.Literal("\n</head>\n");
    PutHeader(file);
    const std::size_t from = (page - 1) * kListPageSize;
    const std::size_t to = std::min(entries.size(), from + kListPageSize);
    file.Literal("<main>\n<h1>All listings</h1>\n<p>A to Z, " + where + "</p>\n");
    file.Literal("<ol start=\"" + std::to_string(from + 1) + "\">\n");
    for (std::size_t i = from; i < to; ++i) {
        file.Literal("<li><a href=\"");
        file.UrlSegmentValue(entries.FileNumber(i));
        file.Literal(".htm\">");
        file.MarkupValue(entries.Title(i));
        file.Literal("</a></li>\n");
    }
    file.Literal("</ol>\n<nav class=\"pages\">");
    if (page > 1) {
        file.Literal("<a rel=\"prev\" href=\"" + ListPageName(page - 1) + "\">Previous page</a>");
    }
    if (page < pages) {
        file.Literal("<a rel=\"next\" href=\"" + ListPageName(page + 1) + "\">Next page</a>");
    }
    file.Literal("</nav>\n</main>\n");
    PutFooter(file);
}

}  // namespace porvik
