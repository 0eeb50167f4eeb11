// RecordSearch: Find, Search by e-mail and Find Next over the names and e-mail addresses, and
// Go To by position, all sharing the one search text of the program's run.
#include <cmath>
#include <cstdint>

#include "directory/TableWalk.h"
#include "tools/RecordTools.h"
#include "tools/TextCase.h"

namespace porvik {

namespace {

/// The match test: the field is present and, in upper case, contains `text`.
bool Matches(const DirectoryCursor& cursor, int field, const std::string& text) {
    const FieldValue& value = cursor.Fields(field);
    return IsPresent(value) && UpperCase(*value).find(text) != std::string::npos;
}

/// Examines the listings from the current one through the one at 0-based position `last`;
/// stops on the first match. Returns false when none matched (the cursor is then on `last`).
bool SearchOn(DirectoryCursor& cursor, int field, const std::string& text, std::int64_t last) {
    for (std::int64_t pos = cursor.AbsolutePosition();; ++pos) {
        if (Matches(cursor, field, text)) return true;
        if (pos >= last) return false;
        cursor.MoveNext();
    }
}

/// Asks for the text, keeps it in upper case, and searches `field` from the first listing.
void SearchFromFirst(DirectoryCursor& cursor, Operator& op, int field, std::string& searchText) {
    searchText = UpperCase(op.AskText("FIND:"));
    DirectoryCursor::WalkScope walk(cursor);
    const std::int64_t count = BeginWholeTableWalk(cursor);
    if (count > 0) SearchOn(cursor, field, searchText, count - 1);
}

/// k rounded to the nearest whole number, halves to the even neighbour, independent of the
/// floating-point rounding mode.
double RoundHalfEven(double k) {
    const double down = std::floor(k);
    const double rest = k - down;
    if (rest > 0.5) return down + 1;
    if (rest < 0.5) return down;
    return std::fmod(down, 2.0) == 0 ? down : down + 1;
}

}  // namespace

void RecordSearch::Find(DirectoryCursor& cursor, Operator& op) {
    SearchFromFirst(cursor, op, NAME, searchText_);
}

void RecordSearch::SearchEmail(DirectoryCursor& cursor, Operator& op) {
    SearchFromFirst(cursor, op, EMAIL, searchText_);
}

void RecordSearch::FindNext(DirectoryCursor& cursor, Operator& op) {
    if (!cursor.HasCurrent() || cursor.IsLast()) return;
    cursor.MoveNext();
    const std::int64_t count = cursor.RecordCount();
    {
        DirectoryCursor::WalkScope walk(cursor);  // ends before the message below
        if (SearchOn(cursor, NAME, searchText_, count - 1)) return;
    }
    op.ShowMessage("End of File");
    cursor.MoveFirst();
}

void RecordSearch::GoTo(DirectoryCursor& cursor, Operator& op) {
    searchText_ = op.AskText("GOTO:");
    const double k = LeadingNumber(searchText_) - 1;
    // Below 0 nothing moves. A number too large for any position (or one that is no number at
    // all) lands past the end, like any position beyond the last listing.
    if (k < 0) return;
    cursor.MoveFirst();
    const std::int64_t count = cursor.RecordCount();
    const double steps = RoundHalfEven(k);
    cursor.Move(steps < static_cast<double>(count) ? static_cast<std::int64_t>(steps) : count);
}

}  // namespace porvik
