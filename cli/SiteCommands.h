// SiteCommands: the batch commands over the whole site, `publish` and `check` (their rows, with
// the options --site DIR, --keep-going and --quiet, are in the command table).
#pragma once

#include "cli/CommandTable.h"

namespace porvik {

/// check [--site DIR] [--quiet]: the findings and counts go to `out`; exit 1 when the check
/// found an error.
int RunCheck(CommandRun& run);
/// publish [--site DIR] [--keep-going]: the report goes to `err`; exit 1 when the check found
/// errors and --keep-going was not given.
int RunPublish(CommandRun& run);

}  // namespace porvik
