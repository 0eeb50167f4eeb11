// DataCommands: the batch commands that move listings in and out of the directory
// (import-mdb, import-csv, export-csv): their options, usage lines and runs.
#pragma once

#include <string>
#include <string_view>

#include "cli/BatchCommands.h"
#include "directory/DirectoryCursor.h"

namespace porvik {

/// import-mdb, import-csv or export-csv.
bool IsDataCommand(std::string_view command);
/// The imports: they create a missing database, so they run without a cursor.
bool IsImportCommand(std::string_view command);
/// True for a data command's option that takes the next word as its value (--map, --table,
/// --encoding); such words are kept in the command's arguments as they are.
bool DataOptionTakesValue(std::string_view word);
/// True when `word` is a data command's own option, in either form (--map X or --map=X).
bool IsDataOption(std::string_view word);
/// The usage error of a data command line; empty when it is well formed.
std::string CheckDataCommand(const CommandLine& line);
/// The usage lines of the data commands (part of UsageText).
std::string DataUsageText();

/// Runs import-mdb or import-csv; the report goes to `op`. Returns the exit code.
int RunImportCommand(const CommandLine& line, Operator& op);
/// Runs export-csv on the cursor. Returns the exit code.
int RunExportCommand(const CommandLine& line, DirectoryCursor& cursor, Operator& op);

}  // namespace porvik
