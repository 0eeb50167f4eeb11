// SiteCommands: the batch commands over the whole site, `publish` and `check`, with their own
// options (--site DIR, --keep-going, --quiet).
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "directory/DirectoryCursor.h"
#include "directory/Operator.h"

namespace porvik {

/// True for "publish" and "check".
bool IsSiteCommand(const std::string& command);
/// True when `word` is one of the site commands' options (given after the command's name).
bool IsSiteOption(const std::string& command, const std::string& word);
/// Whether the option `word` takes the next word as its value ("--site DIR").
bool SiteOptionTakesValue(const std::string& word);
/// The usage error of a site command's arguments; empty when they are well formed.
std::string CheckSiteCommand(const std::string& command, const std::vector<std::string>& arguments);
/// The lines of the usage text for the site commands.
std::string SiteCommandsUsage();

/// Runs `publish` or `check` on the cursor; check's findings go to `out`, publish's report to
/// `err`, and `op` is told each pass of each walk. Returns the exit code: 1 when the check found errors (for publish: unless
/// --keep-going), else 0.
int RunSiteCommand(const std::string& command, const std::vector<std::string>& arguments,
                   DirectoryCursor& cursor, Operator& op, std::ostream& err, std::ostream& out);

}  // namespace porvik
