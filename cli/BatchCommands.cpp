// BatchCommands: porvik's command line and the commands that publish and export without a
// window, each run on the cursor in the current working folder.
#include "cli/BatchCommands.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <iostream>
#include <limits>
#include <string_view>
#include <system_error>

#include "cli/DataCommands.h"
#include "cli/SiteCommands.h"
#include "directory/DirectoryCursor.h"
#include "directory/OpenStore.h"
#include "files/PorvikError.h"
#include "files/ShownText.h"
#include "site/SiteWriters.h"
#include "tools/DatabaseBackup.h"
#include "tools/DeletedListingTools.h"
#include "tools/RecordTools.h"

namespace porvik {

namespace {

/// What follows a command's name.
enum class Operands {
    None,      ///< nothing
    Position,  ///< one POS, a whole number
    File,      ///< one file name
    Numbers,   ///< any number of N, whole numbers
};

struct CommandForm {
    std::string_view name;
    Operands operands;
    bool batch;  ///< run by RunBatchCommand (set-password belongs to the start-up)
    std::string_view options = {};  ///< the command's own options, each followed by a blank
    std::string_view operand = {};  ///< what a File operand is, for the usage errors
};

constexpr CommandForm kCommands[] = {
    {"write-index", Operands::None, true},
    {"write-page", Operands::Position, true},
    {"write-menu-page", Operands::Position, true},
    {"export-email", Operands::None, true},
    {"set-password", Operands::None, false},
    // Backup of the database.
    {"backup", Operands::File, true, "--force ", "TARGET, the file to write the copy to"},
    // Moving listings in and out: their own words and options, read by DataCommands.
    {"import-mdb", Operands::None, true},
    {"import-csv", Operands::None, true},
    {"export-csv", Operands::None, true},
    // The way back from delete.
    {"delete", Operands::Position, true},
    {"restore-deleted", Operands::Numbers, true, "--list "},
};

const CommandForm* FindCommand(std::string_view name) {
    for (const CommandForm& form : kCommands) {
        if (form.name == name) return &form;
    }
    return nullptr;
}

/// True when `word` is one of the command options of `form`.
bool TakesOption(const CommandForm& form, std::string_view word) {
    for (std::string_view rest = form.options; !rest.empty();) {
        const std::size_t blank = rest.find(' ');
        if (rest.substr(0, blank) == word) return true;
        rest.remove_prefix(blank == std::string_view::npos ? rest.size() : blank + 1);
    }
    return false;
}

/// A whole number as written: an optional sign, then decimal digits only.
bool IsWholeNumber(std::string_view text) {
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) text.remove_prefix(1);
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

/// restore-deleted [--list | N...]: either the option or whole numbers.
std::string CheckNumbers(const CommandLine& line) {
    if (!line.options.empty() && !line.arguments.empty()) {
        return line.command + " takes --list or numbers N, not both";
    }
    for (const std::string& n : line.arguments) {
        if (!IsWholeNumber(n)) {
            return line.command +
                   ": N must be a whole number (1 for the deleted listing listed first), not \"" +
                   n + "\"";
        }
    }
    return {};
}

/// The usage error of `line`, checked once its words are read; empty when it is well formed.
std::string CheckCommand(const CommandLine& line, bool commandSeen) {
    if (!commandSeen) return {};
    if (IsSiteCommand(line.command)) return CheckSiteCommand(line.command, line.arguments);
    const CommandForm* form = FindCommand(line.command);
    if (!form) return "unknown command \"" + line.command + "\"";
    if (IsDataCommand(line.command)) return CheckDataCommand(line);
    if (form->operands == Operands::Numbers) return CheckNumbers(line);
    const bool position = form->operands == Operands::Position;
    const std::size_t wanted = form->operands == Operands::None ? 0 : 1;
    if (line.arguments.size() < wanted) {
        return line.command + " needs " +
               (position ? std::string("POS, the position of the listing (1 for the first)")
                         : std::string(form->operand));
    }
    if (line.arguments.size() > wanted) {
        const std::string one = position ? " takes one POS" : " takes one file name";
        return line.command + (wanted ? one : " takes no arguments") + ", but \"" +
               line.arguments[wanted] + "\" follows";
    }
    if (position && !IsWholeNumber(line.arguments[0])) {
        return line.command + ": POS must be a whole number (1 for the first listing), not \"" +
               line.arguments[0] + "\"";
    }
    if (form->operands == Operands::File && line.arguments[0].empty()) {
        return line.command + " needs " + std::string(form->operand) + ", not an empty name";
    }
    return {};
}

/// Makes the listing at 1-based `position` current, as Go To does: MoveFirst, then Move.
/// A position outside the table is refused before the cursor moves.
void MoveToPosition(DirectoryCursor& cursor, std::string_view position) {
    if (position.starts_with('+')) position.remove_prefix(1);
    std::int64_t pos = 0;
    const auto [end, error] =
        std::from_chars(position.data(), position.data() + position.size(), pos);
    const std::int64_t count = cursor.RecordCount();
    if (error != std::errc() || end != position.data() + position.size() || pos < 1 ||
        pos > count) {
        const std::string holds =
            count == 0 ? "the table is empty" : "the table holds " + ListingsText(count);
        throw PorvikError(PorvikError::Kind::Usage, "There is no listing at position " +
                                                        std::string(position) + "; " + holds + ".");
    }
    cursor.MoveFirst();
    cursor.Move(pos - 1);
}

// --- backup and the way back from delete ---

/// backup [--force] TARGET: the database copied, never opened through a cursor (which would
/// give an empty file the table).
int RunBackup(const CommandLine& line, BatchOperator& op) {
    BackupOptions options;
    options.force =
        std::find(line.options.begin(), line.options.end(), "--force") != line.options.end();
    const std::filesystem::path target = line.arguments.at(0);
    const std::int64_t listings = BackupDatabase(line.database, target, options);
    if (IsServerDatabase(line.database.string()))
        op.ShowMessage("The server database \"" + line.database.string() +
                       "\" was dumped by pg_dump (custom format, for pg_restore) to \"" +
                       target.string() + "\" (" + ListingsText(listings) + ").");
    else
        op.ShowMessage("The database \"" + line.database.string() + "\" was copied to \"" +
                       target.string() + "\" (" + ListingsText(listings) + ").");
    return 0;
}

/// "FILENO 12, NAME Blue Pizza" for the messages.
std::string Describe(const Listing& listing) {
    return "FILENO " +
           (IsPresent(listing[FILENO]) ? ShownWithControls(*listing[FILENO]) : "(none)") +
           ", NAME " + (IsPresent(listing[NAME]) ? ShownWithControls(*listing[NAME]) : "(none)");
}

/// `word` as a shell reads it back: as it is when it holds only plain characters, else in
/// single quotes.
std::string ShellWord(const std::string& word) {
    const bool plain = !word.empty() && word.find_first_not_of(
                                            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                            "0123456789_./+:,@%=-") == std::string::npos;
    if (plain) return word;
    std::string quoted = "'";
    for (const char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

/// delete POS, on the current listing: kept in porvik_deleted, then removed. The message names
/// the command that brings it back, on the same database, as it can be typed.
int RunDelete(const CommandLine& line, DirectoryCursor& cursor, BatchOperator& op) {
    const Listing listing = cursor.Current();
    cursor.Delete();
    std::string restore = "porvik";
    if (line.databaseGiven) restore += " --database " + ShellWord(line.database.string());
    op.ShowMessage("Deleted the listing at position " + line.arguments.at(0) + " (" +
                   Describe(listing) + "); \"" + restore + " restore-deleted 1\" brings it back.");
    return 0;
}

/// restore-deleted [--list | N...]: without numbers the kept listings are listed on `out`.
int RunRestoreDeleted(const CommandLine& line, DirectoryCursor& cursor, BatchOperator& op,
                      std::ostream& out) {
    if (line.arguments.empty()) {
        const std::vector<DeletedListing> kept = cursor.DeletedListings();
        if (kept.empty()) op.ShowMessage("No deleted listings are kept.");
        for (std::size_t i = 0; i < kept.size(); ++i)
            out << DeletedListingLine(static_cast<std::int64_t>(i + 1), kept[i]) << "\n";
        out << std::flush;
        return 0;
    }
    const std::vector<DeletedListing> back = RestoreDeletedListings(cursor, line.arguments);
    std::int64_t position = cursor.RecordCount() - static_cast<std::int64_t>(back.size());
    for (const DeletedListing& listing : back) {
        op.ShowMessage("Restored " + Describe(listing.listing) + " as the listing at position " +
                       std::to_string(++position) + ".");
    }
    return 0;
}

int RunOnCursor(const CommandLine& line, DirectoryCursor& cursor, BatchOperator& op,
                std::ostream& err, std::ostream& out) {
    const std::string& command = line.command;
    if (command == "restore-deleted") return RunRestoreDeleted(line, cursor, op, out);
    if (IsSiteCommand(command))
        return RunSiteCommand(command, line.arguments, cursor, op, err, out);
    if (command == "export-csv") return RunExportCommand(line, cursor, op);
    if (command == "write-index") {
        WriteSearchIndex(cursor, op);
        return 0;
    }
    if (command == "export-email") {
        ExportEmailList(cursor, op);
        return 0;
    }
    MoveToPosition(cursor, line.arguments.at(0));
    if (command == "delete") return RunDelete(line, cursor, op);
    if (command == "write-page") return WriteListingPage(cursor, op) ? 0 : 1;
    WriteMenuPage(cursor, op);
    return 0;
}

/// Refuses a database file that is not there, or is there with nothing in it (0 bytes, which
/// SQLite would take as a new database): a batch command never starts a new, empty directory
/// (which would, for one, replace porvik.txt with an empty index).
void RequireDatabase(const std::filesystem::path& database) {
    if (IsServerDatabase(database.string())) return;  // its tables are checked as it opens
    std::error_code ec;
    const bool there = std::filesystem::exists(database, ec);
    if (!there && !ec) {
        throw PorvikError(PorvikError::Kind::Data,
                          "The database \"" + database.string() + "\" does not exist.",
                          database.string());
    }
    if (there && std::filesystem::is_regular_file(database, ec) &&
        std::filesystem::file_size(database, ec) == 0 && !ec) {
        throw PorvikError(PorvikError::Kind::Data,
                          "The database \"" + database.string() +
                              "\" is an empty file (0 bytes), not a directory database.",
                          database.string());
    }
}

/// The default database path for the usage text, or why there is none.
std::string DefaultDatabaseText() {
    try {
        return DirectoryCursor::DefaultDatabasePath().string();
    } catch (const PorvikError&) {
        return "none, the home folder is not known";
    }
}

}  // namespace

CommandLine ParseCommandLine(int argc, char** argv) {
    CommandLine line;
    bool optionsEnded = false;
    bool commandSeen = false;
    const auto fail = [&line](std::string message) {
        if (line.error.empty()) line.error = std::move(message);
    };
    for (int i = 1; i < argc; ++i) {
        const std::string_view word = argv[i];
        if (!optionsEnded && word.starts_with('-') && word != "-" && !IsWholeNumber(word)) {
            if (word == "--") {
                optionsEnded = true;
            } else if (word == "--help" || word == "-h") {
                line.help = true;
            } else if (word == "--version") {
                line.version = true;
            } else if (word == "--database" || word.starts_with("--database=")) {
                std::string_view file;
                if (word != "--database") {
                    file = word.substr(word.find('=') + 1);
                } else if (i + 1 < argc) {
                    file = argv[++i];
                }
                if (file.empty()) {
                    fail("--database needs a FILE");
                } else if (line.databaseGiven) {
                    fail("--database is given more than once");
                }
                line.databaseGiven = true;
                line.database = file;
            } else if (const CommandForm* form = FindCommand(line.command);
                       commandSeen && form && TakesOption(*form, word)) {
                line.options.emplace_back(word);
            } else if (commandSeen && IsSiteOption(line.command, std::string(word))) {
                line.arguments.emplace_back(word);  // read by the site command itself
                if (SiteOptionTakesValue(std::string(word)) && i + 1 < argc) {
                    line.arguments.emplace_back(argv[++i]);
                }
            } else if (commandSeen && IsDataCommand(line.command) && IsDataOption(word)) {
                // A data command's own option (and its value), read by CheckDataCommand.
                line.arguments.emplace_back(word);
                if (DataOptionTakesValue(word) && i + 1 < argc)
                    line.arguments.emplace_back(argv[++i]);
            } else {
                fail("unknown option \"" + std::string(word) + "\"");
            }
        } else if (!commandSeen) {
            commandSeen = true;
            line.command = word;
        } else {
            line.arguments.emplace_back(word);
        }
    }
    const bool ends = line.help || line.version;  // the command is not run: no need to check it
    if (!ends) fail(CheckCommand(line, commandSeen));
    if (!line.databaseGiven) {
        try {
            line.database = DirectoryCursor::DefaultDatabasePath();
        } catch (const PorvikError& e) {  // no home folder: only --database can name one
            if (!ends) fail(std::string(e.what()) + " Name the database with --database FILE.");
        }
    }
    return line;
}

std::string UsageText() {
    return "Usage: porvik [--database FILE] [COMMAND]\n"
           "\n"
           "Without a command, porvik opens the directory editor window.\n"
           "\n"
           "Commands, run in the current working folder without a window:\n"
           "  write-index          rewrite porvik.txt, the search index, from every listing\n"
           "  write-page POS       write the page of the listing at position POS (1 for the\n"
           "                       first) into sites/ and add its line to newsites.htm\n"
           "  write-menu-page POS  the same with the menu page and its newsites.htm entry\n"
           "  export-email         rewrite email.txt with the e-mail address of every listing\n" +
           SiteCommandsUsage() +
           "  set-password         set the password that the login asks for\n" + DataUsageText() +
           "\n"
           "  backup [--force] TARGET\n"
           "                       copy the database to the file TARGET, also while the\n"
           "                       window has it open (a server database: pg_dump's custom\n"
           "                       format); --force replaces an existing TARGET\n"
           "  delete POS           delete the listing at position POS; it is kept, so that\n"
           "                       restore-deleted can bring it back\n"
           "  restore-deleted [--list | N...]\n"
           "                       without N (or with --list): list the deleted listings,\n"
           "                       newest first, numbered from 1 (N, FILENO, NAME, time of\n"
           "                       the delete in UTC, separated by tabs); with N: bring\n"
           "                       those back, appended at the end of the table\n"
           "\n"
           "Options:\n"
           "  --database FILE      the directory database (default: " +
           DefaultDatabaseText() +
           ");\n"
           "                       a postgresql:// or postgres:// URI names a server\n"
           "                       database (its password in ~/.pgpass, never in the URI)\n"
           "  -h, --help           show this text\n"
           "  --version            show the program's version\n";
}

bool IsBatchCommand(const std::string& command) {
    if (IsSiteCommand(command)) return true;
    const CommandForm* form = FindCommand(command);
    return form && form->batch;
}

int RunBatchCommand(const CommandLine& line, std::ostream& err, const std::function<bool()>& login,
                    std::ostream& out) {
    if (!line.error.empty()) {
        err << "porvik: " << line.error << "\n";
        return 2;
    }
    if (!IsBatchCommand(line.command)) {
        err << "porvik: \"" << line.command << "\" is not a batch command\n";
        return 2;
    }
    if (login && !login()) {
        err << "porvik: login refused\n";
        return 1;
    }
    BatchOperator op(err, &err == &std::cerr && isatty(STDERR_FILENO));
    try {
        if (IsImportCommand(line.command)) {  // creates a missing database; no cursor
            const int code = RunImportCommand(line, op);
            op.EndProgress();
            return code;
        }
        RequireDatabase(line.database);
        int code = 0;
        if (line.command == "backup") {
            code = RunBackup(line, op);
        } else {
            // A server database without its tables is refused, naming what makes them.
            DirectoryCursor cursor(OpenStore(line.database.string(), false));
            code = RunOnCursor(line, cursor, op, err, out);
        }
        op.EndProgress();  // a command's last progress line ends before porvik does
        return code;
    } catch (const std::exception& e) {  // PorvikError and anything else, reported once
        op.EndProgress();
        err << "porvik: " << ShownKeepingLines(e.what()) << "\n";
        return 1;
    }
}

BatchOperator::BatchOperator(std::ostream& err, bool showProgress,
                             std::chrono::milliseconds interval)
    : err_(err), showProgress_(showProgress), interval_(interval) {}

std::string BatchOperator::AskText(const std::string&) {
    return {};
}

void BatchOperator::ShowMessage(const std::string& text) {
    EndProgress();
    // Messages carry names and values from files: none reaches the terminal as a control.
    err_ << ShownKeepingLines(text) << "\n" << std::flush;
}

void BatchOperator::SetCaption(const std::string&) {}

void BatchOperator::ReportProgress(std::int64_t pass, std::int64_t) {
    if (!showProgress_) return;
    pending_ = true;
    pendingPass_ = pass;
    if (!lineOpen_ || std::chrono::steady_clock::now() - lastDrawn_ >= interval_) DrawProgress();
}

void BatchOperator::EndProgress() {
    if (pending_) DrawProgress();
    if (lineOpen_) err_ << "\n" << std::flush;
    lineOpen_ = false;
}

void BatchOperator::DrawProgress() {
    ProgressCaption(line_, pendingPass_);
    err_ << '\r' << line_ << std::flush;
    pending_ = false;
    lineOpen_ = true;
    lastDrawn_ = std::chrono::steady_clock::now();
}

}  // namespace porvik
