// SearchIndex: File > Write Index, which rewrites porvik.txt from a walk over the whole table.
#include "site/SearchIndex.h"

#include "directory/TableWalk.h"
#include "site/SiteWriters.h"
#include "site/TextRules.h"

namespace porvik {

// Walks the whole table and writes one index line per listing, sending the field values through
// IndexText so that line breaks and markers inside them cannot split a line. PublishSite builds
// the same file in its own walk with PutIndexLine.
void PutIndexLine(const Listing& listing, OutputFile& file) {
    IndexText out(file);
    out.Literal("T:");
    ListingTitle(listing, out);
    out.Literal("U:");
    PageLink(listing, "../nosite.htm", out);
    out.Literal("D:");
    ContactLines(listing, EmailRow::Left, out);
    out.Literal("G:");
    PictureBlock(listing, kIndexPicture, out);
    out.Literal("K:");
    // The K: marker above is written even when there are no keywords, so the order of markers
    // stays the same on each line.
    if (IsPresent(listing[Keywords])) out.CleanedValue(TextOf(listing, Keywords));
    out.Literal("</ul><p><hr><p>");
    file.CrLf();
}

void WriteSearchIndex(DirectoryCursor& cursor, Operator& op, const std::filesystem::path& folder) {
    OutputFile file(InFolder(folder, "porvik.txt"), OutputFile::Mode::Replace);
    {
        DirectoryCursor::WalkScope walk(cursor);
        const std::int64_t count = BeginWholeTableWalk(cursor);
        VisitEachListing(cursor, count, [&](std::int64_t pass) {
            op.ReportProgress(pass, count);
            PutIndexLine(cursor.Current(), file);
        });
    }
    // An exception during the walk skips both the commit and the caption.
    file.Commit();
    op.SetCaption(kWalkEndCaption);
}

}  // namespace porvik
