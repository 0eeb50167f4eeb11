// DataCommands: the handlers of the imports and the CSV export; the work is done in tools/
// (CsvImport, CsvExport, MdbImport).
#include "cli/DataCommands.h"

#include "cli/BatchCommands.h"
#include "directory/Listing.h"
#include "files/PorvikError.h"
#include "tools/CsvExport.h"
#include "tools/CsvImport.h"
#include "tools/MdbImport.h"

namespace porvik {

namespace {

/// The options every import takes: the --map values (checked by CheckMapOption) and --dry-run.
ImportOptions ReadImportOptions(const CommandLine& line) {
    ImportOptions options;
    // Each value has passed CheckMapOption during the usage check, so parsing it again is not
    // expected to throw.
    for (const std::string& map : line.Values("--map")) options.maps.push_back(ParseMapOption(map));
    options.dryRun = line.Has("--dry-run");
    return options;
}

// Reached only when the import returned a summary; a failure leaves by exception, so the exit code
// here is 0, for a dry run too.
int Report(const ImportSummary& summary, Operator& op) {
    op.ShowMessage(ImportReportText(summary));
    return 0;
}

}  // namespace

// Parses the new value first and turns the parser's exception into the usage error, then looks for
// its field among the earlier values.
std::string CheckMapOption(const std::string& value, const std::vector<std::string>& before) {
    MapOption map;
    try {
        map = ParseMapOption(value);
    } catch (const PorvikError& e) {
        return e.what();
    }
    // Two columns for one field: which was meant is not for the import to guess.
    for (const std::string& text : before) {
        const MapOption earlier = ParseMapOption(text);
        // Fields are compared, not texts: NAME=Title and then NAME=Firm is refused, while one
        // column may feed two fields.
        if (earlier.field == map.field) {
            return "--map " + std::string(FieldName(map.field)) +
                   " is given twice (=" + earlier.column + " and =" + map.column + ")";
        }
    }
    return {};
}

int RunImportMdb(CommandRun& run) {
    const CommandLine& line = run.line;
    ImportOptions options = ReadImportOptions(line);
    options.storedHyperlinks = line.Value("--hyperlinks") == "stored";
    // The import gets the path and not a cursor, because the database may not exist yet.
    return Report(ImportMdb(line.operands.at(0), line.Value("--table", "porvik"), line.database,
                            options, run.op),
                  run.op);
}

int RunImportCsv(CommandRun& run) {
    const CommandLine& line = run.line;
    const std::string encoding = line.Value("--encoding");
    const CsvEncoding read = !line.Has("--encoding") ? CsvEncoding::Detect
                             : encoding == "utf-8" || encoding == "UTF-8"
                                 ? CsvEncoding::Utf8
                                 : CsvEncoding::Windows1252;
    ImportOptions options = ReadImportOptions(line);
    if (line.Has("--delimiter")) {
        const std::string delimiter = line.Value("--delimiter");
        // The table allows only a comma, a semicolon or "tab", so the first character is the whole
        // value in the other two cases.
        options.delimiter = delimiter == "tab" ? '\t' : delimiter.at(0);
    }
    return Report(ImportCsv(line.operands.at(0), line.database, options, read, run.op), run.op);
}

int RunExportCsv(CommandRun& run) {
    const CommandLine& line = run.line;
    const std::string& file = line.operands.at(0);
    // This row keeps the default Needs::Cursor, so the cursor is set here, unlike in the imports.
    const std::int64_t count = ExportCsv(*run.cursor, file, line.Has("--bom"), run.op);
    run.op.ShowMessage("Exported " + ListingsText(count) + " from " + line.database.string() +
                       " to " + file + ".");
    return 0;
}

}  // namespace porvik
