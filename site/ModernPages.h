// ModernPages: the modern theme's pages, beside the classic ones under the same file names:
// sites/FILENO.htm for a listing and the list of all listings, A to Z, paged (newsites.htm,
// newsites-2.htm, ...). UTF-8, readable on a phone, every value written as text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "directory/Listing.h"
#include "files/OutputFile.h"

namespace porvik {

/// The most listings one page of the list holds.
inline constexpr std::size_t kListPageSize = 1000;

/// The listings' lines of the list: each one's title (ListingTitle) and its page's FILENO.
/// Their letters are kept end to end in one text and each line as its place there, so the list
/// of a large directory costs little more than its letters.
class ListEntries {
  public:
    void Reserve(std::size_t lines) { lines_.reserve(lines); }
    void Add(std::string_view title, std::string_view fileno);
    std::size_t size() const { return lines_.size(); }
    std::string_view Title(std::size_t i) const {
        return std::string_view(text_).substr(lines_[i].at, lines_[i].titleSize);
    }
    std::string_view FileNumber(std::size_t i) const {
        return std::string_view(text_).substr(lines_[i].at + lines_[i].titleSize,
                                              lines_[i].filenoSize);
    }
    /// A to Z by title (letters of any case together), then by FILENO.
    void Sort();

  private:
    struct Line {
        std::size_t at;
        std::uint32_t titleSize;
        std::uint32_t filenoSize;
    };
    std::string text_;
    std::vector<Line> lines_;
};

/// The list page `page` (1-based): "newsites.htm" for 1, else "newsites-N.htm".
std::string ListPageName(std::size_t page);

/// The listing's page. `pageFolderUrl` is the address of sites/ ("BASE/sites/"), or empty
/// without a base URL; the JSON-LD makes relative addresses absolute under it.
void PutModernListingPage(const Listing& listing, std::string_view pageFolderUrl, OutputFile& file);

/// The number of list pages for `count` listings (one, empty, for none).
std::size_t ListPageCount(std::size_t count);
/// List page `page` of `pages` over the sorted `entries`: entries (page-1)*1000 on.
void PutModernListPage(const ListEntries& entries, std::size_t page, std::size_t pages,
                       OutputFile& file);

}  // namespace porvik
