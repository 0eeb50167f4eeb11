// DataCommands: the command-line side of the imports and the CSV export; the work is done in
// tools/ (CsvImport, CsvExport, MdbImport).
#include "cli/DataCommands.h"

#include <vector>

#include "directory/Listing.h"
#include "files/PorvikError.h"
#include "tools/CsvExport.h"
#include "tools/CsvImport.h"
#include "tools/MdbImport.h"

namespace porvik {

namespace {

/// A data command's words after the command, read.
struct DataArguments {
    std::string file;
    std::string table = "porvik";
    ImportOptions options;
    CsvEncoding encoding = CsvEncoding::Detect;
    bool bom = false;
};

/// Reads the arguments of `line`; throws PorvikError (Usage) on a malformed one.
DataArguments ReadArguments(const CommandLine& line) {
    const std::string& command = line.command;
    const auto usage = [&](const std::string& message) {
        return PorvikError(PorvikError::Kind::Usage, command + ": " + message);
    };
    DataArguments args;
    bool fileSeen = false, tableSeen = false, encodingSeen = false;
    const std::vector<std::string>& words = line.arguments;
    for (std::size_t i = 0; i < words.size(); ++i) {
        std::string word = words[i];
        std::string value;
        bool hasValue = false;
        if (word.starts_with("--") && word.find('=') != std::string::npos) {
            value = word.substr(word.find('=') + 1);
            word = word.substr(0, word.find('='));
            hasValue = true;
        }
        const bool takes = DataOptionTakesValue(word);
        if (takes && !hasValue) {
            if (i + 1 >= words.size()) throw usage(word + " needs a value");
            value = words[++i];
        }
        const bool imports = IsImportCommand(command);
        if (word == "--map" && imports) {
            MapOption map;
            try {
                map = ParseMapOption(value);
            } catch (const PorvikError& e) {
                throw usage(e.what());
            }
            // Two columns for one field: which was meant is not for the import to guess.
            for (const MapOption& earlier : args.options.maps)
                if (earlier.field == map.field)
                    throw usage("--map " + std::string(FieldName(map.field)) +
                                " is given twice (=" + earlier.column + " and =" + map.column +
                                ")");
            args.options.maps.push_back(std::move(map));
        } else if (word == "--table" && command == "import-mdb") {
            if (tableSeen) throw usage("--table is given more than once");
            if (value.empty()) throw usage("--table needs a NAME");
            tableSeen = true;
            args.table = value;
        } else if (word == "--encoding" && command == "import-csv") {
            if (encodingSeen) throw usage("--encoding is given more than once");
            encodingSeen = true;
            if (value == "utf-8" || value == "UTF-8")
                args.encoding = CsvEncoding::Utf8;
            else if (value == "windows-1252" || value == "Windows-1252")
                args.encoding = CsvEncoding::Windows1252;
            else
                throw usage("--encoding is utf-8 or windows-1252, not \"" + value + "\"");
        } else if (word == "--dry-run" && imports && !hasValue) {
            args.options.dryRun = true;
        } else if (word == "--bom" && command == "export-csv" && !hasValue) {
            args.bom = true;
        } else if (word.starts_with("-") && word != "-") {
            throw usage("unknown option \"" + words[i] + "\"");
        } else if (fileSeen) {
            throw usage("takes one file, but \"" + word + "\" follows");
        } else {
            fileSeen = true;
            args.file = word;
        }
    }
    if (!fileSeen)
        throw usage(command == "import-mdb"   ? "needs MDBFILE, the Access database to read"
                    : command == "import-csv" ? "needs CSVFILE, the file to read"
                                              : "needs CSVFILE, the file to write");
    return args;
}

}  // namespace

bool IsDataCommand(std::string_view command) {
    return command == "import-mdb" || command == "import-csv" || command == "export-csv";
}

bool IsImportCommand(std::string_view command) {
    return command == "import-mdb" || command == "import-csv";
}

bool DataOptionTakesValue(std::string_view word) {
    return word == "--map" || word == "--table" || word == "--encoding";
}

bool IsDataOption(std::string_view word) {
    const std::string_view name = word.substr(0, word.find('='));
    return DataOptionTakesValue(name) || word == "--dry-run" || word == "--bom";
}

std::string CheckDataCommand(const CommandLine& line) {
    try {
        ReadArguments(line);
    } catch (const PorvikError& e) {
        return e.what();
    }
    return {};
}

std::string DataUsageText() {
    return "  import-mdb MDBFILE [--table NAME] [--map FIELD=COLUMN]... [--dry-run]\n"
           "                       append the listings of a table of an Access database\n"
           "                       (.mdb, .accdb; default table: porvik); a missing database\n"
           "                       is created\n"
           "  import-csv CSVFILE [--map FIELD=COLUMN]... [--encoding utf-8|windows-1252]\n"
           "             [--dry-run]\n"
           "                       append the listings of a CSV file whose first row names\n"
           "                       the columns; a missing database is created\n"
           "                       Columns feed the fields of their names (any letter case);\n"
           "                       --map FIELD=COLUMN adds or overrides one. --dry-run only\n"
           "                       reports. All or nothing: after an error nothing is added.\n"
           "  export-csv CSVFILE [--bom]\n"
           "                       write every listing to a CSV file in UTF-8 (--bom: with a\n"
           "                       byte order mark, for spreadsheets)\n";
}

int RunImportCommand(const CommandLine& line, Operator& op) {
    const DataArguments args = ReadArguments(line);
    const ImportSummary summary =
        line.command == "import-csv"
            ? ImportCsv(args.file, line.database, args.options, args.encoding, op)
            : ImportMdb(args.file, args.table, line.database, args.options, op);
    op.ShowMessage(ImportReportText(summary));
    return 0;
}

int RunExportCommand(const CommandLine& line, DirectoryCursor& cursor, Operator& op) {
    const DataArguments args = ReadArguments(line);
    const std::int64_t count = ExportCsv(cursor, args.file, args.bom, op);
    op.ShowMessage("Exported " + ListingsText(count) + " from " + line.database.string() + " to " +
                   args.file + ".");
    return 0;
}

}  // namespace porvik
