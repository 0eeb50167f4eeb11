// ListingPage: the "Write Page" button's page and newsites.htm line.
#include "site/ListingPage.h"

#include "files/PorvikError.h"
#include "site/FileNumber.h"
#include "site/SiteWriters.h"
#include "site/TextRules.h"

namespace porvik {

std::filesystem::path PageFilePath(const std::filesystem::path& folder, std::string_view fileno) {
    // PublishPage calls this before it opens either file, which is what makes "nothing was
    // written" true.
    if (std::string refusal = FileNumberRefusal(fileno); !refusal.empty()) {
        throw PorvikError(PorvikError::Kind::Usage, refusal + "; nothing was written.",
                          ShownWithControls(fileno));
    }
    // The ending is added to the text, not set as a path extension, so "12.5" gives sites/12.5.htm
    // and keeps its ".5".
    return InFolder(folder, std::filesystem::path("sites") / (std::string(fileno) + ".htm"));
}

void PublishPage(const std::filesystem::path& folder, std::string_view fileno,
                 const std::function<void(OutputFile&)>& page,
                 const std::function<void(OutputFile&)>& entry) {
    {
        // If page() or Commit() throws, the block is left before newsites.htm is opened, and the
        // destructor removes the temporary file. The entry is therefore added only once its page
        // is in place.
        OutputFile file(PageFilePath(folder, fileno), OutputFile::Mode::Replace);
        page(file);
        file.Commit();
    }
    // Opening creates newsites.htm if it is missing, even when entry() then throws; the text
    // itself is held back until Commit().
    OutputFile newsites(InFolder(folder, "newsites.htm"), OutputFile::Mode::Append);
    entry(newsites);
    newsites.Commit();
}

// metaStart must end inside an open attribute value, since the last literal here begins with the
// quote that closes it. Without keywords the attribute stays, but empty.
void PutKeywordsAndBodyStart(const Listing& listing, std::string_view metaStart, PageText& out) {
    out.Literal(metaStart);
    if (IsPresent(listing[Keywords])) out.CleanedValue(TextOf(listing, Keywords));
    out.Literal("\" > </head>  <body bgcolor=\"ffffff\">");
}

void PutListingPage(const Listing& listing, OutputFile& file) {
    PageText out(file);
    // This picks only the link's target, "_top" or "_contents"; the address itself comes from
    // PageLink, which gets the nosite page as an argument.
    const bool hasUrl = IsPresent(listing[URL]);
    // 1, head and title
    out.Literal(
        "<!DOCTYPE HTML PUBLIC \"-//IETF//DTD HTML//EN\"><html>  <head> <meta name = "
        "\"GENERATOR\" content=\"SearchPorvik 1.0\"> <title>");
    ListingTitle(listing, out);
    out.Literal("</title> ");
    // 2, description meta
    out.Literal("<meta name = description content = \"");
    ContactSummary(listing, out);
    out.Literal("\">");
    // 3, keywords meta and body start
    PutKeywordsAndBodyStart(listing, "<meta name = keywords content = \"", out);
    // 4, listing body
    out.Literal("<b><a target=\"");
    out.Literal(hasUrl ? "_top" : "_contents");
    out.Literal("\" href=\"");
    PageLink(listing, "../vmain/nosite.htm", out);
    out.Literal("\">");
    ListingTitle(listing, out);
    out.Literal("</a></b><br><ul>");
    PictureBlock(listing, kPagePicture, out);
    ContactLines(listing, EmailRow::Written, out);
    out.Literal("</ul><p>");
    file.CrLf();
}

void PutListingNewSitesEntry(const Listing& listing, OutputFile& file) {
    EntryText out(file);
    out.Literal("<a href=\"");
    out.Value(TextOf(listing, FILENO));
    out.Literal(".htm\">");
    ListingTitle(listing, out);
    out.Literal("<br>");
    file.CrLf();
}

bool WriteListingPage(DirectoryCursor& cursor, Operator& op, const std::filesystem::path& folder) {
    const Listing& listing = cursor.Current();
    // A missing number ends in a message and false, before any file is touched. A number that is
    // present but refused leaves as a PorvikError from PublishPage instead.
    if (!IsPresent(listing[FILENO])) {
        op.ShowMessage("No File Number");
        return false;
    }
    // The lambdas may capture listing by reference because PublishPage runs both before it returns
    // and keeps neither.
    PublishPage(
        folder, TextOf(listing, FILENO), [&](OutputFile& f) { PutListingPage(listing, f); },
        [&](OutputFile& f) { PutListingNewSitesEntry(listing, f); });
    return true;
}

}  // namespace porvik
