// ListingFilter: the listings as Find in List searches them: seven fields of each folded once,
// then every filter text answered by one pass over them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "directory/DirectoryCursor.h"
#include "directory/Listing.h"

namespace porvik {

/// The fields whose text Find in List looks in.
inline constexpr std::array<int, 7> kListSearchedFields{FILENO, NAME,  CONTACT, CITY,
                                                        DAYNO,  EMAIL, Keywords};
/// The fields the list shows, in its column order.
inline constexpr std::array<int, 4> kListShownFields{FILENO, NAME, CITY, DAYNO};

/// Every listing of the table with its bookmark, the shown fields as stored and the searched
/// fields folded (SearchFolded) into one text. Find answers a filter text: the listings whose
/// searched fields contain it, ignoring letter case and accents, in table order.
class ListingFilter {
  public:
    struct Row {
        DirectoryCursor::Bookmark bookmark = 0;
        std::array<std::string, kListShownFields.size()> shown;  ///< Null as ""
    };
    struct Matches {
        std::size_t count = 0;          ///< all the listings that match
        std::vector<std::size_t> rows;  ///< the first of them (at most the limit asked)
    };

    ListingFilter() = default;
    /// Reads every listing through the cursor's store, from one snapshot, without moving the
    /// cursor (and so without saving or dropping what the editor holds).
    static ListingFilter Read(DirectoryCursor& cursor);

    /// Adds one listing after the others.
    void Add(DirectoryCursor::Bookmark bookmark, const Listing& listing);

    /// The listings whose searched fields contain `text` (an empty text: every listing).
    Matches Find(std::string_view text, std::size_t limit) const;

    std::size_t size() const { return rows_.size(); }
    const Row& row(std::size_t i) const { return rows_.at(i); }

  private:
    std::vector<Row> rows_;
    /// The folded searched fields of every listing, one after another, each field ended by
    /// kFieldEnd so that no match runs from one field into the next.
    std::string folded_;
    std::vector<std::size_t> ends_;  ///< per listing: where its text in folded_ ends
};

}  // namespace porvik
