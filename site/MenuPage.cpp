// MenuPage: File > Write Page, the menu template of a listing's page.
#include "site/MenuPage.h"

#include "site/ListingPage.h"
#include "site/SiteWriters.h"
#include "site/TextRules.h"

namespace porvik {

namespace {

/// Name link: the title linking, with target "_top", to URL or "../nosite.htm".
template <TextOut Out>
void NameLink(const Listing& listing, Out& out) {
    out.Literal("<b><a target=\"_top\" href=\"");
    PageLink(listing, "../nosite.htm", out);
    out.Literal("\">");
    ListingTitle(listing, out);
    out.Literal("</a></b><br><ul>");
}

}  // namespace

void PutMenuPage(const Listing& listing, OutputFile& file) {
    PageText out(file);
    // 1, head and title
    out.Literal("<html>  <head> <meta name=\"GENERATOR\" content=\"SearchPorvik 1.0\"> <title>");
    ListingTitle(listing, out);
    out.Literal("</title> ");
    // 2, description meta: the details with their "<br>" tags
    out.Literal("<meta name=\"DESCRIPTION\" value=\"");
    ContactLines(listing, EmailRow::Left, out);
    out.Literal("\">");
    // 3, keywords meta and body start
    PutKeywordsAndBodyStart(listing, "<meta name=\"KEYWORDS\" value=\"", out);
    // 4, listing body
    NameLink(listing, out);
    PictureBlock(listing, kMenuPicture, out);
    ContactLines(listing, EmailRow::Left, out);
    out.Literal("</ul><p>");
    file.CrLf();
}

void PutMenuNewSitesEntry(const Listing& listing, OutputFile& file) {
    EntryText out(file);
    NameLink(listing, out);
    out.Literal("</ul>");
    file.CrLf();
}

void WriteMenuPage(DirectoryCursor& cursor, Operator&, const std::filesystem::path& folder) {
    const Listing& listing = cursor.Current();
    // No check for a missing file number: the page is then "sites/.htm".
    const std::string_view fileno =
        IsPresent(listing[FILENO]) ? TextOf(listing, FILENO) : std::string_view();
    PublishPage(
        folder, fileno, [&](OutputFile& f) { PutMenuPage(listing, f); },
        [&](OutputFile& f) { PutMenuNewSitesEntry(listing, f); });
}

}  // namespace porvik
