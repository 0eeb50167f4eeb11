// Deleted listing tools: list lines and the restore by list number over the cursor.
#include "tools/DeletedListingTools.h"

#include <algorithm>
#include <charconv>
#include <string_view>

#include "files/PorvikError.h"
#include "files/ShownText.h"

namespace porvik {

namespace {

/// The value on one line: no value is empty, tabs and line breaks become blanks.
std::string OneLine(const FieldValue& value) {
    std::string text = value.value_or("");
    for (char& c : text) {
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    }
    return text;
}

}  // namespace

std::string DeletedListingLine(std::int64_t number, const DeletedListing& kept) {
    return std::to_string(number) + '\t' + ShownWithControls(OneLine(kept.listing[FILENO])) + '\t' +
           ShownWithControls(OneLine(kept.listing[NAME])) + '\t' + kept.deletedAt;
}

std::vector<DeletedListing> RestoreDeletedListings(DirectoryCursor& cursor,
                                                   const std::vector<std::string>& numbers) {
    const std::vector<DeletedListing> kept = cursor.DeletedListings();
    std::vector<DeletedListing> chosen;
    for (const std::string& number : numbers) {
        std::string_view text = number;
        if (text.starts_with('+')) text.remove_prefix(1);
        std::int64_t n = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
        if (error != std::errc() || end != text.data() + text.size() || n < 1 ||
            n > static_cast<std::int64_t>(kept.size())) {
            const std::string holds =
                kept.empty()
                    ? "no deleted listings are kept"
                    : std::to_string(kept.size()) +
                          (kept.size() == 1 ? " deleted listing is" : " deleted listings are") +
                          " kept (restore-deleted --list shows them)";
            throw PorvikError(PorvikError::Kind::Usage, "There is no deleted listing number " +
                                                            number + "; " + holds +
                                                            ". Nothing was restored.");
        }
        const DeletedListing& k = kept[static_cast<std::size_t>(n - 1)];
        const auto same = [&k](const DeletedListing& c) { return c.entry == k.entry; };
        if (std::none_of(chosen.begin(), chosen.end(), same)) chosen.push_back(k);
    }
    // The order they had in the table (their old row ids), so that a batch comes back in order.
    std::stable_sort(chosen.begin(), chosen.end(), [](const auto& a, const auto& b) {
        return a.listingRow != b.listingRow ? a.listingRow < b.listingRow : a.entry < b.entry;
    });
    std::vector<std::int64_t> entries;
    for (const DeletedListing& c : chosen) entries.push_back(c.entry);
    cursor.RestoreDeleted(entries);
    return chosen;
}

}  // namespace porvik
