// CsvImport: listings from a CSV file (a header row naming the columns, then one record per
// listing) appended to the directory table, all or nothing.
#pragma once

#include <filesystem>

#include "directory/Operator.h"
#include "tools/ImportMapping.h"

namespace porvik {

/// How the bytes of the file are read.
enum class CsvEncoding {
    Detect,       ///< UTF-8 when the whole file is valid UTF-8, else Windows-1252
    Utf8,         ///< UTF-8; a byte sequence that is not UTF-8 is an error naming its line
    Windows1252,  ///< Windows-1252
};

/// Reads `csv` (RFC 4180; any line end; a UTF-8 byte order mark is skipped; blank lines are
/// skipped) and appends one listing per record to `database` (created when missing) in one
/// transaction. Header names map to fields as MapColumns says. An empty unquoted field is
/// Null, a quoted "" is the empty text. Errors throw PorvikError naming the file, the line
/// where the bad record starts and the reason; then the database is as it was.
ImportSummary ImportCsv(const std::filesystem::path& csv, const std::filesystem::path& database,
                        const ImportOptions& options, CsvEncoding encoding, Operator& op);

/// Windows-1252 bytes appended to `out` as UTF-8 (the five bytes the code page leaves
/// undefined become the C1 control characters of the same number).
void AppendWindows1252AsUtf8(std::string& out, std::string_view bytes);

}  // namespace porvik
