// DeployFiles: which files of a site folder make the published site, under the names the web
// server gives them (the layout the preview serves), and which pages no listing has any more.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "directory/DirectoryCursor.h"

namespace porvik {

/// One file to send: where it is, and its name on the server.
struct DeployFile {
    std::filesystem::path source;  ///< inside the site folder
    std::string target;            ///< relative, folders separated by "/"
    /// A listing's page, sites/FILENO.htm: its name on the server is its name in the site folder.
    bool page = false;
};

struct DeploySet {
    std::vector<DeployFile> files;  ///< sorted by target, each target once
    /// The pages in sites/ that publishing names as no listing's any more (file names, sorted);
    /// they are not sent, and deploying removes them on the server only when asked to.
    std::vector<std::string> orphans;
    /// The names in sites/ that end in ".htm" but are no page sent (orphans, links, temporary
    /// files, a picture of that name): what a rule sending sites/*.htm must leave out.
    std::vector<std::string> notPages;
};

/// True for a name (relative, "/" between folders) that never leaves the site folder: a dot
/// file or anything inside a dot folder (the writers' temporary files among them), email.txt,
/// porvik.conf, and a database (.db, .sqlite, .mdb, .accdb and their journals).
bool NeverDeployed(std::string_view name);

/// The site published into `site`, read from the folder and from the cursor's listings (one
/// walk; the cursor ends on the last listing): sites/FILENO.htm of every listing's FILENO that
/// is there; newsites.htm (and newsites-N.htm) as sites/newsites.htm, beside the pages it links
/// to by name; porvik.txt, robots.txt, nosite.htm and sitemap*.xml; every file below graphics/,
/// dranovex/ and vmain/; and the pictures the listings' GRAPHICS name inside the site. Only
/// regular files (no link is followed), never what NeverDeployed names or the cursor's own
/// database file.
DeploySet SiteFilesToDeploy(DirectoryCursor& cursor, const std::filesystem::path& site);

}  // namespace porvik
