// ListingHistory: the store's history rows turned into lines, only the fields that changed.
#include "tools/ListingHistory.h"

#include "directory/ListingStore.h"
#include "files/ShownText.h"

namespace porvik {

namespace {

// The quotes keep an empty text, shown as "", apart from Null, shown as (no value) without quotes.
std::string Shown(const FieldValue& value) {
    return value ? "\"" + ShownWithControls(*value) + "\"" : std::string("(no value)");
}

}  // namespace

std::vector<std::string> ListingHistoryLines(DirectoryCursor& cursor) {
    ListingStore& store = cursor.Store();
    if (!store.IsServer())
        return {"The database file " + ShownWithControls(cursor.DatabaseName()) +
                " keeps no history of changes; a server database does."};
    std::vector<std::string> lines;
    // Entries keep the order in which the store returns them; nothing is sorted here.
    for (const HistoryEntry& e : store.History(cursor.GetBookmark())) {
        std::string who = ShownWithControls(e.role);
        if (!e.application.empty()) who += " (" + ShownWithControls(e.application) + ")";
        lines.push_back(e.when + "  " + who + "  " + e.what);
        for (int i = 0; i < kFieldCount; ++i) {
            // Null and empty text compare as different, so a field going from Null to empty gives
            // the line (no value) -> "".
            if (e.before[i] == e.after[i]) continue;
            lines.push_back(std::string("    ") + FieldName(i) + ": " + Shown(e.before[i]) +
                            " -> " + Shown(e.after[i]));
        }
    }
    // Each entry adds at least its heading line, so this is reached only when the store returned
    // no entries.
    if (lines.empty()) lines.push_back("No change of this listing is recorded.");
    return lines;
}

}  // namespace porvik
