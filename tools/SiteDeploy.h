// SiteDeploy: the published site put on the web server by the system's rsync, in one run that
// sends only the files that differ (by size and time, which publishing keeps for unchanged
// files) and deletes on the server only the orphaned pages, and only when asked.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "directory/DirectoryCursor.h"

namespace porvik {

/// The name of the setting that keeps the last destination deployed to.
inline constexpr std::string_view kDeployDestinationSetting = "deploy.destination";

/// Why rsync must not be given `destination` (empty when it may): empty, starting with "-"
/// (it would be read as an option), a host part starting with "-" (ssh would read it as one),
/// a line break, or a local folder that is the site folder or inside it.
std::string DestinationRefusal(std::string_view destination, const std::filesystem::path& site);

struct DeployOptions {
    std::filesystem::path site = ".";  ///< the folder publish wrote into
    std::string destination;           ///< as rsync takes it: host:path, user@host:path, a folder
    bool dryRun = false;               ///< rsync lists what it would do and changes nothing
    bool deleteOrphans = false;        ///< remove the orphaned pages on the server
    /// Told every line rsync prints on its standard output (what it sent, its statistics).
    std::function<void(const std::string& line)> output;
    std::string rsync = "rsync";  ///< the program, looked up in PATH
};

struct DeployReport {
    std::int64_t offered = 0;          ///< files handed to rsync
    std::vector<std::string> sent;     ///< the files rsync sent (or would send), by server name
    std::vector<std::string> deleted;  ///< the files it deleted (or would delete) on the server
    std::vector<std::string> orphans;  ///< the orphaned pages, deleted or not
    std::int64_t transferred = -1;     ///< rsync's count of files transferred; -1 when not read
};

/// Sends the files of SiteFilesToDeploy to `options.destination` by rsync (over ssh for a
/// remote one, with the user's own ssh set-up), laid out under their server names; with
/// `deleteOrphans`, the orphaned pages go from the server too, nothing else ever does. rsync
/// is run without a shell, its standard input closed. Throws PorvikError: a refused
/// destination (Usage), rsync missing (File, naming its package), rsync ending with an error
/// (File, with rsync's own reason). Remembers the destination (kDeployDestinationSetting) after
/// a run that was not a dry run.
DeployReport DeploySite(DirectoryCursor& cursor, const DeployOptions& options);

/// The destination last deployed to, when there was one.
std::optional<std::string> RememberedDestination(const DirectoryCursor& cursor);

/// "Sent 3 of 100,004 files to host:/srv/www" (or "Would send ..." for a dry run), then the
/// orphaned pages deleted or left.
std::string DeploySummary(const DeployReport& report, const DeployOptions& options);

}  // namespace porvik
