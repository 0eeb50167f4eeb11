// CsvExport: one walk over the table, each value written through the output file as it is read.
#include "tools/CsvExport.h"

#include <string_view>
#include <system_error>

#include "directory/TableWalk.h"
#include "files/OutputFile.h"
#include "files/PorvikError.h"

namespace porvik {

namespace {

// A pass whose number divides evenly by this reports progress; the last report comes separately,
// after the commit.
constexpr std::int64_t kProgressEvery = 256;

void WriteValue(OutputFile& out, const FieldValue& value) {
    if (!value) return;  // Null: nothing between the commas
    const std::string_view text = *value;
    // Empty text fails this test on purpose and is written as a quoted "", which keeps it distinct
    // from Null.
    if (!text.empty() && text.find_first_of(",\"\r\n") == std::string_view::npos) {
        out.Utf8Value(text);
        return;
    }
    out.Literal("\"");
    // Each round writes up to and including the next quote, then a second one: a"b goes out as a""
    // and then b. After a quote at the very end, the last round writes an empty piece.
    for (std::size_t start = 0;;) {
        const std::size_t quote = text.find('"', start);
        out.Utf8Value(
            text.substr(start, quote == std::string_view::npos ? quote : quote + 1 - start));
        if (quote == std::string_view::npos) break;
        out.Literal("\"");  // the quote doubled
        start = quote + 1;
    }
    out.Literal("\"");
}

}  // namespace

std::int64_t ExportCsv(DirectoryCursor& cursor, const std::filesystem::path& csv, bool bom,
                       Operator& op) {
    std::error_code ec;
    // Checked before the output is opened for replacing. A target that does not exist yet only
    // sets ec and compares as false, so it passes.
    if (std::filesystem::equivalent(csv, cursor.DatabasePath(), ec))
        throw PorvikError(PorvikError::Kind::File,
                          "The file " + csv.string() +
                              " is the directory database itself; the export goes to another file.",
                          csv.string());
    OutputFile out(csv, OutputFile::Mode::Replace);
    if (bom) out.Literal("\xEF\xBB\xBF");
    for (int i = 0; i < kFieldCount; ++i) {
        if (i) out.Literal(",");
        out.Literal(FieldName(i));
    }
    out.CrLf();
    std::int64_t count = 0;
    {
        DirectoryCursor::WalkScope walk(cursor);
        count = BeginWholeTableWalk(cursor);
        VisitEachListing(cursor, count, [&](std::int64_t pass) {
            const Listing& listing = cursor.Current();
            // The same index order as the header loop, which keeps values under their names.
            for (int i = 0; i < kFieldCount; ++i) {
                if (i) out.Literal(",");
                WriteValue(out, listing[i]);
            }
            out.CrLf();
            if (pass % kProgressEvery == 0) op.ReportProgress(pass, count);
        });
    }
    // An exception during the walk skips this call. The walk scope has already ended here.
    out.Commit();
    op.ReportProgress(count, count);
    return count;
}

}  // namespace porvik
