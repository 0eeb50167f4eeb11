// EmailExport: File > Export Email List, every present EMAIL of the table into email.txt.
#include <string>

#include "directory/TableWalk.h"
#include "files/OutputFile.h"
#include "tools/RecordTools.h"

namespace porvik {

// The count of altered addresses is kept outside the inner block because both the walk and the
// file end with that block, while the message needs the count afterwards.
void ExportEmailList(DirectoryCursor& cursor, Operator& op, const std::filesystem::path& folder) {
    std::int64_t altered = 0;
    {
        DirectoryCursor::WalkScope walk(cursor);  // ends before the message below
        const std::int64_t count = BeginWholeTableWalk(cursor);
        OutputFile file(InFolder(folder, "email.txt"), OutputFile::Mode::Replace,
                        Unmappable::QuestionMark);
        VisitEachListing(cursor, count, [&](std::int64_t) {
            const FieldValue& email = cursor.Fields(EMAIL);
            if (!IsPresent(email)) return;
            // PlainValue's result only decides whether this address counts as altered, so an
            // address with three replaced characters adds 1, as the message counts addresses.
            if (file.PlainValue(*email) > 0) ++altered;
            file.CrLf();
        });
        // Reached only when the whole walk succeeded; an exception from a listing or a write
        // leaves the block without a Commit.
        file.Commit();
    }
    if (altered == 1) {
        op.ShowMessage(
            "1 e-mail address held characters outside Windows-1252; it was written with ? in "
            "their place.");
    } else if (altered > 1) {
        op.ShowMessage(std::to_string(altered) +
                       " e-mail addresses held characters outside Windows-1252; each was written "
                       "with ? in their place.");
    }
}

}  // namespace porvik
