// SiteCommands: the batch commands over the whole site, `publish`, `check` and `deploy` (their
// rows, with the options --site DIR, --keep-going, --theme, --base-url, --quiet, --links,
// --dry-run and --delete-orphans, are in the command table).
#pragma once

#include <string>
#include <vector>

#include "cli/CommandTable.h"

namespace porvik {

/// check [--site DIR] [--quiet] [--links]: the findings and counts go to `out`; exit 1 when the
/// check found an error (with --links: an address that leads to no file).
int RunCheck(CommandRun& run);
/// publish [--site DIR] [--keep-going] [--theme classic|modern] [--base-url URL]: the report goes
/// to `err`; exit 1 when the check found errors and --keep-going was not given.
int RunPublish(CommandRun& run);
/// The usage error of a --base-url value (BaseUrlRefusal), or "".
std::string CheckBaseUrlOption(const std::string& value, const std::vector<std::string>& before);
/// deploy [--site DIR] [--dry-run] [--delete-orphans] DESTINATION: what rsync prints goes to
/// `out`, the orphans not deleted and the summary to `err`; a failed rsync throws (exit 1).
int RunDeploy(CommandRun& run);

}  // namespace porvik
