// ModernPages: the modern theme's pages, beside the classic ones under the same file names:
// sites/FILENO.htm for a listing and the list of all listings, A to Z, paged (newsites.htm,
// newsites-2.htm, ...). UTF-8, readable on a phone, every value written as text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "directory/Listing.h"
#include "files/OutputFile.h"

namespace porvik {

/// The most listings one page of the list holds.
inline constexpr std::size_t kListPageSize = 1000;

/// A listing's line in the list: its title (ListingTitle) and its page's FILENO.
struct ListEntry {
    std::string title;
    std::string fileno;
};

/// The list page `page` (1-based): "newsites.htm" for 1, else "newsites-N.htm".
std::string ListPageName(std::size_t page);

/// The listing's page. `pageFolderUrl` is the address of sites/ ("BASE/sites/"), or empty
/// without a base URL; the JSON-LD makes relative addresses absolute under it.
void PutModernListingPage(const Listing& listing, std::string_view pageFolderUrl, OutputFile& file);

/// Sorts the entries A to Z by title (letters of any case together), then by FILENO.
void SortListEntries(std::vector<ListEntry>& entries);
/// The number of list pages for `count` listings (one, empty, for none).
std::size_t ListPageCount(std::size_t count);
/// List page `page` of `pages` over the sorted `entries`: entries (page-1)*1000 on.
void PutModernListPage(const std::vector<ListEntry>& entries, std::size_t page, std::size_t pages,
                       OutputFile& file);

}  // namespace porvik
