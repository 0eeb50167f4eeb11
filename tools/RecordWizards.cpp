// RecordWizards: Copy Record, Update Area Codes and Assign File Numbers, the commands of the
// Wizards menu that add or change listings through the cursor.
#include <array>
#include <cstdint>
#include <string>

#include "directory/TableWalk.h"
#include "tools/RecordTools.h"

namespace porvik {

namespace {

/// The last six characters of `zeros` followed by the decimal digits of m.
std::string SixDigitForm(const char* zeros, std::int64_t m) {
    const std::string text = zeros + std::to_string(m);
    return text.substr(text.size() - 6);
}

/// Writes the listing being added or changed; when that fails, drops it so that no half-made
/// change stays pending, and passes the failure on.
template <class Fill>
void WriteOrCancel(DirectoryCursor& cursor, Fill&& fill) {
    try {
        fill();
        cursor.Update();
    } catch (...) {
        try {
            cursor.CancelUpdate();
        } catch (...) {
            // the first failure is the one to report
        }
        throw;
    }
}

/// Changes one field of the current listing in place: Edit, the field, Update.
void ChangeField(DirectoryCursor& cursor, int field, std::string value) {
    cursor.Edit();
    WriteOrCancel(cursor, [&] { cursor.SetField(field, std::move(value)); });
}

}  // namespace

void CopyRecord(DirectoryCursor& cursor) {
    // The source is read whole before AddNew: with no current listing the engine refuses here
    // and nothing has been started.
    std::array<std::string, kFieldCount> copyBuffer;
    for (int i = 0; i < kFieldCount; ++i) {
        const FieldValue& value = cursor.Fields(i);
        copyBuffer[i] = IsPresent(value) ? *value : std::string();
    }
    cursor.AddNew();
    WriteOrCancel(cursor, [&] {
        for (int i = 0; i < kFieldCount; ++i) cursor.SetField(i, std::move(copyBuffer[i]));
        cursor.SetField(FILENO, SixDigitForm("000000", cursor.RecordCount() + 1));
    });
    cursor.MoveLast();
}

void UpdateAreaCodes(DirectoryCursor& cursor) {
    DirectoryCursor::WalkScope walk(cursor);
    const std::int64_t count = BeginWholeTableWalk(cursor);
    VisitEachListing(cursor, count, [&](std::int64_t) {
        const FieldValue& dayno = cursor.Fields(DAYNO);
        if (IsPresent(dayno) && dayno->starts_with("404")) {
            ChangeField(cursor, DAYNO, "(706) " + dayno->substr(3));
        }
    });
}

void AssignFileNumbers(DirectoryCursor& cursor) {
    DirectoryCursor::WalkScope walk(cursor);
    const std::int64_t count = BeginWholeTableWalk(cursor);
    VisitEachListing(cursor, count, [&](std::int64_t position) {
        const FieldValue& fileno = cursor.Fields(FILENO);
        if (!fileno || LeadingNumber(*fileno) == 0) {
            ChangeField(cursor, FILENO, SixDigitForm("00000", position));
        }
    });
}

}  // namespace porvik
