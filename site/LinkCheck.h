// LinkCheck: the links and pictures of a published folder that point inside the site and find
// no file there, as the deployed site resolves them (the folder is the site's root, its
// newsites.htm and list pages are served beside the pages in sites/).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace porvik {

/// One address that leads nowhere.
struct LinkFinding {
    std::string page;     ///< the page's file inside the folder ("sites/7.htm")
    std::string address;  ///< as the page writes it
    bool operator==(const LinkFinding&) const = default;
};

struct LinkReport {
    std::int64_t pages = 0;             ///< HTML files read
    std::int64_t addresses = 0;         ///< addresses inside the site that were looked up
    std::vector<LinkFinding> findings;  ///< by page, then in the page's order
};

/// Reads every .htm and .html file under `site` (names starting with a dot left out) and looks up
/// each href and src address that points inside the site: relative ones, paths from the root
/// (but /cgi-bin/, where the search program answers), and absolute ones under `baseUrl` (when
/// given). An address resolves when a regular file is there (a folder's index.htm or
/// index.html for an address ending in "/"; "/" itself is the start page,
/// sites/newsites.htm). Classic pages are read as Windows-1252, pages that say
/// charset="utf-8" as UTF-8, as browsers do.
LinkReport CheckLinks(const std::filesystem::path& site, const std::string& baseUrl);

/// The report line of a finding: `sites/7.htm: "../vmain/nosite.htm" leads to no file`.
std::string LinkFindingLine(const LinkFinding& finding);

}  // namespace porvik
