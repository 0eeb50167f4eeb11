// MdbImport: listings from a table of an Access database (.mdb of Jet 3 or Jet 4, .accdb),
// read through libmdb and appended to the directory table, all or nothing.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "directory/Operator.h"
#include "tools/ImportMapping.h"

namespace porvik {

/// Reads table `table` of `mdb` and appends one listing per row, in the table's order, to
/// `database` (created when missing) in one transaction. Columns map to fields as MapColumns
/// says; `table` matches exactly, or else ignoring letter case. Values become text as a reader of
/// the table writes them: text and memo as stored (in UTF-8), whole numbers in decimal, dates as
/// YYYY-MM-DD (with " HH:MM:SS" unless midnight), yes/no as Yes/No, currency, decimals and floating
/// numbers as the shortest plain decimal. Binary columns (OLE objects, attachments) have no text:
/// mapped, they stay Null, and the report says so. A missing table is an error listing the tables
/// there are.
ImportSummary ImportMdb(const std::filesystem::path& mdb, const std::string& table,
                        const std::filesystem::path& database, const ImportOptions& options,
                        Operator& op);

/// The user tables of an Access database, in the file's order. Throws PorvikError (File) when
/// the file cannot be read as one.
std::vector<std::string> MdbTableNames(const std::filesystem::path& mdb);

/// A date of the file (days since 1899-12-30; the fraction, taken without its sign, is the
/// time of day) as YYYY-MM-DD, with " HH:MM:SS" when the time is not midnight (to the second).
std::string AccessDateText(double days);

/// The shortest plain decimal that reads back as `value` (no exponent): 1995.5, 0.001, -3.
std::string PlainDecimal(double value);

/// A decimal text with its fraction's trailing zeros (and a bare point) dropped: "12.5000"
/// gives "12.5", "7.00" gives "7", "-0.000" gives "0".
std::string TrimmedDecimal(std::string text);

}  // namespace porvik
