// DataCommands: the batch commands that move listings in and out of the directory
// (import-mdb, import-csv, export-csv); their rows are in the command table.
#pragma once

#include <string>
#include <vector>

#include "cli/CommandTable.h"

namespace porvik {

/// The rule of one `--map FIELD=COLUMN` (given the values before it): a field and a column,
/// and no field mapped twice. Returns the usage error or "".
std::string CheckMapOption(const std::string& value, const std::vector<std::string>& before);

/// import-mdb MDBFILE [--table NAME] [--map FIELD=COLUMN]... [--dry-run]; no cursor: a missing
/// database is created.
int RunImportMdb(CommandRun& run);
/// import-csv CSVFILE [--map FIELD=COLUMN]... [--encoding E] [--dry-run]; no cursor, as above.
int RunImportCsv(CommandRun& run);
/// export-csv CSVFILE [--bom], on the cursor.
int RunExportCsv(CommandRun& run);

}  // namespace porvik
