// CsvExport: the whole directory table as a CSV file, every listing and all 21 fields.
#pragma once

#include <cstdint>
#include <filesystem>

#include "directory/DirectoryCursor.h"
#include "directory/Operator.h"

namespace porvik {

/// Replaces `csv` with the table in UTF-8 (after a byte order mark when `bom`): a header row
/// of the 21 field names in their order, then one record per listing in the cursor's order,
/// CR LF line ends. A value is quoted when it holds a comma, a quote, CR or LF, with its quotes
/// doubled; Null is an empty unquoted field and the empty text is "". Walks the table as every
/// whole-table command does (the cursor ends on the last listing) and reports progress to `op`.
/// Returns the number of listings written.
std::int64_t ExportCsv(DirectoryCursor& cursor, const std::filesystem::path& csv, bool bom,
                       Operator& op);

}  // namespace porvik
