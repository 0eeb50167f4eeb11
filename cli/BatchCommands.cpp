// BatchCommands: a batch command run as its row says (the login first, then the database it
// needs, then its handler), and the handlers of the page and recovery commands.
#include "cli/BatchCommands.h"

#include <unistd.h>

#include <charconv>
#include <cstdint>
#include <iostream>
#include <string_view>
#include <system_error>

#include "directory/DirectoryCursor.h"
#include "directory/OpenStore.h"
#include "files/PorvikError.h"
#include "files/ShownText.h"
#include "site/SiteWriters.h"
#include "tools/CopyListings.h"
#include "tools/DatabaseBackup.h"
#include "tools/DeletedListingTools.h"
#include "tools/ListingHistory.h"
#include "tools/RecordTools.h"

namespace porvik {

namespace {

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

}  // namespace

int RunWriteIndex(CommandRun& run) {
    WriteSearchIndex(*run.cursor, run.op);
    return 0;
}

int RunWritePage(CommandRun& run) {
    MoveToPosition(*run.cursor, run.line.operands.at(0));
    return WriteListingPage(*run.cursor, run.op) ? 0 : 1;
}

int RunWriteMenuPage(CommandRun& run) {
    MoveToPosition(*run.cursor, run.line.operands.at(0));
    WriteMenuPage(*run.cursor, run.op);
    return 0;
}

int RunExportEmail(CommandRun& run) {
    ExportEmailList(*run.cursor, run.op);
    return 0;
}

int RunBackup(CommandRun& run) {
    const CommandLine& line = run.line;
    BackupOptions options;
    options.force = line.Has("--force");
    const std::filesystem::path target = line.operands.at(0);
    const std::int64_t listings = BackupDatabase(line.database, target, options);
    if (IsServerDatabase(line.database.string()))
        run.op.ShowMessage("The server database \"" + line.database.string() +
                           "\" was dumped by pg_dump (custom format, for pg_restore) to \"" +
                           target.string() + "\" (" + ListingsText(listings) + ").");
    else
        run.op.ShowMessage("The database \"" + line.database.string() + "\" was copied to \"" +
                           target.string() + "\" (" + ListingsText(listings) + ").");
    return 0;
}

/// The message names the command that brings the listing back, on the same database, as it
/// can be typed.
int RunDelete(CommandRun& run) {
    const CommandLine& line = run.line;
    DirectoryCursor& cursor = *run.cursor;
    MoveToPosition(cursor, line.operands.at(0));
    const Listing listing = cursor.Current();
    cursor.Delete();
    std::string restore = "porvik";
    if (line.databaseGiven) restore += " --database " + ShellWord(line.database.string());
    run.op.ShowMessage("Deleted the listing at position " + line.operands.at(0) + " (" +
                       Describe(listing) + "); \"" + restore +
                       " restore-deleted 1\" brings it back.");
    return 0;
}

int RunRestoreDeleted(CommandRun& run) {
    DirectoryCursor& cursor = *run.cursor;
    if (run.line.operands.empty()) {
        const std::vector<DeletedListing> kept = cursor.DeletedListings();
        if (kept.empty()) run.op.ShowMessage("No deleted listings are kept.");
        for (std::size_t i = 0; i < kept.size(); ++i)
            run.out << DeletedListingLine(static_cast<std::int64_t>(i + 1), kept[i]) << "\n";
        run.out << std::flush;
        return 0;
    }
    const std::vector<DeletedListing> back = RestoreDeletedListings(cursor, run.line.operands);
    std::int64_t position = cursor.RecordCount() - static_cast<std::int64_t>(back.size());
    for (const DeletedListing& listing : back) {
        run.op.ShowMessage("Restored " + Describe(listing.listing) +
                           " as the listing at position " + std::to_string(++position) + ".");
    }
    return 0;
}

int RunCopyTo(CommandRun& run) {
    const std::string& destination = run.line.operands.at(0);
    const CopySummary copied =
        CopyListings(*run.cursor, destination, run.line.Has("--append"), run.op);
    run.op.ShowMessage(
        "Copied " + ListingsText(copied.listings) + " and " + std::to_string(copied.deleted) +
        " deleted " + (copied.deleted == 1 ? "listing" : "listings") + " from \"" +
        run.line.database.string() + "\" to \"" + destination + "\"" +
        (copied.before > 0 ? ", after its " + ListingsText(copied.before) : "") + ".");
    return 0;
}

int RunHistory(CommandRun& run) {
    MoveToPosition(*run.cursor, run.line.operands.at(0));
    for (const std::string& line : ListingHistoryLines(*run.cursor)) run.out << line << "\n";
    run.out << std::flush;
    return 0;
}

bool IsBatchCommand(const std::string& command) {
    const CommandForm* form = FindCommand(command);
    return form && form->database != Needs::StartUp;
}

int RunBatchCommand(const CommandLine& line, std::ostream& err, const std::function<bool()>& login,
                    std::ostream& out) {
    if (!line.error.empty()) {
        err << "porvik: " << line.error << "\n";
        return 2;
    }
    const CommandForm* form = FindCommand(line.command);
    if (!form || form->database == Needs::StartUp) {
        err << "porvik: \"" << line.command << "\" is not a batch command\n";
        return 2;
    }
    if (login && !login()) {
        err << "porvik: login refused\n";
        return 1;
    }
    BatchOperator op(err, &err == &std::cerr && isatty(STDERR_FILENO));
    try {
        if (form->database != Needs::MayCreate) RequireDatabase(line.database);
        int code = 0;
        if (form->database == Needs::Cursor) {
            // A server database without its tables is refused, naming what makes them.
            DirectoryCursor cursor(OpenStore(line.database.string(), false));
            CommandRun run{line, &cursor, op, err, out};
            code = form->handler(run);
        } else {  // backup copies the file; an import makes it when it is missing
            CommandRun run{line, nullptr, op, err, out};
            code = form->handler(run);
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
