// DeployFiles: the site's files read from the site folder and the listings, under their names on
// the server.
#include "tools/DeployFiles.h"

#include <algorithm>
#include <map>
#include <system_error>
#include <unordered_set>

#include "directory/Listing.h"
#include "directory/TableWalk.h"
#include "site/FileNumber.h"
#include "site/PublishCheck.h"
#include "site/SitePublisher.h"

namespace porvik {

namespace fs = std::filesystem;

namespace {

/// The folders sent whole (the support pages and the pictures of the search results).
constexpr std::string_view kWholeFolders[] = {"graphics", "dranovex", "vmain"};
/// The files of the site folder's top that are sent as they are.
constexpr std::string_view kTopFiles[] = {"porvik.txt", "robots.txt", "nosite.htm"};

bool EndsWithIgnoringCase(std::string_view text, std::string_view end) {
    if (text.size() < end.size()) return false;
    text = text.substr(text.size() - end.size());
    for (std::size_t i = 0; i < end.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != end[i]) return false;
    }
    return true;
}

/// A regular file itself, not a link to one.
bool IsPlainFile(const fs::path& file) {
    std::error_code ec;
    return fs::symlink_status(file, ec).type() == fs::file_type::regular;
}

bool IsPlainFolder(const fs::path& folder) {
    std::error_code ec;
    return fs::symlink_status(folder, ec).type() == fs::file_type::directory;
}

/// Collects the files, one per target; the first source named for a target wins.
class Collector {
  public:
    Collector(const fs::path& site, const fs::path& database) : site_(site) {
        std::error_code ec;
        const fs::path file = fs::weakly_canonical(database, ec);
        if (!ec) {
            for (const char* end : {"", "-journal", "-wal", "-shm"}) {
                database_.insert(file.string() + end);
                databaseNames_.insert(file.filename().string() + end);
            }
        }
    }

    /// `plain`: the caller already knows `source` is a regular file itself (a folder listing
    /// told it).
    bool Add(const fs::path& source, const std::string& target, bool page = false,
             bool plain = false) {
        if (NeverDeployed(target) || files_.count(target) || (!plain && !IsPlainFile(source)))
            return false;
        // Only a file of the database's name can be it: the others are not resolved.
        if (databaseNames_.count(source.filename().string())) {
            std::error_code ec;
            if (database_.count(fs::weakly_canonical(source, ec).string())) return false;
        }
        files_.emplace(target, Entry{source, page});
        return true;
    }

    /// Every regular file below `folder` (site-relative), without descending into links.
    void AddFolder(std::string_view folder) {
        const fs::path root = site_ / folder;
        if (!IsPlainFolder(root)) return;
        std::error_code ec;
        for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end;
             it.increment(ec)) {
            const std::string name = it->path().filename().string();
            if (name.starts_with('.')) {
                if (IsPlainFolder(it->path())) it.disable_recursion_pending();
                continue;
            }
            const std::string target =
                std::string(folder) + "/" + fs::relative(it->path(), root, ec).generic_string();
            if (!ec) Add(it->path(), target);
        }
    }

    bool Has(const std::string& target) const { return files_.count(target) != 0; }

    std::vector<DeployFile> Files() const {
        std::vector<DeployFile> files;
        files.reserve(files_.size());
        for (const auto& [target, entry] : files_)
            files.push_back({entry.source, target, entry.page});
        return files;
    }

  private:
    struct Entry {
        fs::path source;
        bool page;
    };
    fs::path site_;
    std::unordered_set<std::string> database_;       ///< the cursor's database and its journals
    std::unordered_set<std::string> databaseNames_;  ///< their file names
    std::map<std::string, Entry> files_;
};

}  // namespace

bool NeverDeployed(std::string_view name) {
    std::string_view file = name;
    for (std::size_t start = 0; start <= name.size();) {
        const std::size_t slash = std::min(name.find('/', start), name.size());
        const std::string_view part = name.substr(start, slash - start);
        if (part.starts_with('.')) return true;
        file = part;
        start = slash + 1;
    }
    if (file == "email.txt" || file == "porvik.conf") return true;
    for (const std::string_view end :
         {".db", ".db-journal", ".db-wal", ".db-shm", ".sqlite", ".sqlite3", ".sqlite-journal",
          ".sqlite-wal", ".sqlite-shm", ".mdb", ".accdb", ".ldb", ".laccdb"}) {
        if (EndsWithIgnoringCase(file, end)) return true;
    }
    return false;
}

DeploySet SiteFilesToDeploy(DirectoryCursor& cursor, const fs::path& site) {
    // What the listings name: their page file numbers and their pictures.
    std::unordered_set<std::string> filenos;
    std::vector<std::string> pictures;
    {
        DirectoryCursor::WalkScope snapshot(cursor);
        const std::int64_t count = BeginWholeTableWalk(cursor);
        VisitEachListing(cursor, count, [&](std::int64_t) {
            const Listing& listing = cursor.Current();
            if (IsPresent(listing[FILENO])) filenos.insert(*listing[FILENO]);
            if (std::optional<std::string> picture = PictureFileOf(listing[GRAPHICS]))
                pictures.push_back(std::move(*picture));
        });
    }

    const fs::path root = site.empty() ? fs::path(".") : site;
    Collector collect(root, cursor.DatabasePath());
    const fs::path sites = root / "sites";
    std::error_code ec;
    std::vector<std::string> otherHtm;  // .htm names in sites/ that are no page
    for (fs::directory_iterator it(sites, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!name.ends_with(".htm")) continue;
        std::error_code typeError;
        const bool plain = it->symlink_status(typeError).type() == fs::file_type::regular;
        const std::string fileno = name.substr(0, name.size() - 4);
        const bool page = plain && !fileno.empty() && filenos.count(fileno) &&
                          FileNumberRefusal(fileno).empty() &&
                          collect.Add(it->path(), "sites/" + name, true, true);
        if (!page) otherHtm.push_back(name);
    }
    // newsites.htm links to the pages by their names alone, so it goes beside them.
    collect.Add(root / "newsites.htm", "sites/newsites.htm");
    for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if ((name.starts_with("newsites-") && name.ends_with(".htm")))
            collect.Add(it->path(), "sites/" + name);
        else if (name.starts_with("sitemap") && name.ends_with(".xml"))
            collect.Add(it->path(), name);
    }
    for (const std::string_view name : kTopFiles) collect.Add(root / name, std::string(name));
    for (const std::string_view folder : kWholeFolders) collect.AddFolder(folder);
    for (const std::string& picture : pictures) {
        const fs::path normal = (fs::path("sites") / picture).lexically_normal();
        const std::string target = normal.generic_string();
        if (normal.is_absolute() || target.empty() || target.starts_with("..") ||
            target.ends_with('/'))
            continue;
        collect.Add(root / normal, target);
    }

    DeploySet set;
    set.files = collect.Files();
    std::sort(otherHtm.begin(), otherHtm.end());
    set.notPages = std::move(otherHtm);
    for (std::string& page : OrphanPages(
             sites, [&](const std::string& fileno) { return filenos.count(fileno) != 0; })) {
        if (!collect.Has("sites/" + page)) set.orphans.push_back(std::move(page));
    }
    return set;
}

}  // namespace porvik
