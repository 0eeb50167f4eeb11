// Benchmark of the editor window on a large directory: time from start to the first listing
// shown, and a walk of next moves through the bar, each against the bare cursor doing the same.
#include <sqlite3.h>

#include <QAction>
#include <QApplication>
#include <QToolButton>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "directory/DirectoryCursor.h"
#include "directory/Listing.h"
#include "editor/frmPorvik.h"
#include "site/SiteWriters.h"
#include "tests/support/TempFolder.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double Seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

/// Fills the table with `count` listings in one transaction (the cursor creates the table).
void FillDatabase(const fs::path& db, long count) {
    { porvik::DirectoryCursor create(db); }
    // The temporary cursor is already destroyed here, so the table exists and this second
    // connection does the inserting.
    sqlite3* h = nullptr;
    if (sqlite3_open(db.c_str(), &h) != SQLITE_OK) std::exit(1);
    std::string columns;
    std::string marks;
    // Names and marks are built in the same order, which is what lets parameter i + 1 below stand
    // for field i.
    for (int i = 0; i < porvik::kFieldCount; ++i) {
        columns += std::string(i ? "," : "") + "\"" + porvik::FieldName(i) + "\"";
        marks += i ? ",?" : "?";
    }
    const std::string sql = "INSERT INTO porvik (" + columns + ") VALUES (" + marks + ")";
    // Without an explicit transaction SQLite would commit every insert on its own, and the filling
    // would take far longer.
    sqlite3_exec(h, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(h, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "insert: %s\n", sqlite3_errmsg(h));
        std::exit(1);
    }
    for (long n = 1; n <= count; ++n) {
        char number[24];  // room for any long
        // Zero padding makes text order match number order up to 999999: 2 becomes 000002 and
        // sorts before 000010.
        std::snprintf(number, sizeof number, "%06ld", n);
        const std::string name = "Business number " + std::to_string(n);
        const std::string text = "Description of listing " + std::to_string(n) + "\r\nsecond line";
        for (int i = 0; i < porvik::kFieldCount; ++i) {
            // One arm is a temporary, so the whole expression yields a string of its own, which
            // the reference keeps alive until the end of this pass.
            const std::string& v = i == 0 ? std::string(number) : i == 18 ? text : name;
            // Three fields stay NULL, so the walks also meet absent values. The others are bound
            // as SQLITE_TRANSIENT, which makes SQLite copy the bytes; v is gone before the step
            // runs.
            if (i == 1 || i == 9 || i == 10)
                sqlite3_bind_null(st, i + 1);
            else
                sqlite3_bind_text(st, i + 1, v.c_str(), static_cast<int>(v.size()),
                                  SQLITE_TRANSIENT);
        }
        if (sqlite3_step(st) != SQLITE_DONE) std::exit(1);
        // Makes the statement ready to run again. The old bindings survive a reset, but the next
        // pass binds every field anew.
        sqlite3_reset(st);
    }
    // The statement has to go before the close, since sqlite3_close refuses a connection that
    // still has one.
    sqlite3_finalize(st);
    sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(h);
}

/// An operator that answers nothing and shows nothing.
class SilentOperator : public porvik::Operator {
  public:
    std::string AskText(const std::string&) override { return {}; }
    void ShowMessage(const std::string&) override {}
    void SetCaption(const std::string&) override {}
    void ReportProgress(std::int64_t, std::int64_t) override {}
};

/// What the boxes show of a listing: every field read once.
size_t ReadShown(const porvik::DirectoryCursor& c) {
    size_t bytes = 0;
    for (int i = 0; i < porvik::kFieldCount; ++i)
        if (const auto& v = c.Fields(i)) bytes += v->size();
    return bytes;
}

}  // namespace

int main(int argc, char** argv) {
    // Both counts are read before QApplication gets argc and argv, which it may change by removing
    // options of its own. Keep moves below listings: 2000 moves must end at record 2001.
    const long listings = argc > 1 ? std::atol(argv[1]) : 100000;
    const long moves = argc > 2 ? std::atol(argv[2]) : 2000;
    QApplication app(argc, argv);
    porvik::test::TempFolder folder;
    const fs::path db = folder / "porvik.db";
    auto t = Clock::now();
    FillDatabase(db, listings);
    std::printf("database: %ld listings in %.2f s\n", listings, Seconds(t));

    // Start: open and show the first listing.
    t = Clock::now();
    // Collects the bytes read by the bare cursor and is printed at the end, so the compiler cannot
    // drop those reads as unused.
    size_t sink = 0;
    {
        porvik::DirectoryCursor bare(db);
        sink += ReadShown(bare);
    }
    const double bareOpen = Seconds(t);
    t = Clock::now();
    // Showing a window only queues part of its work, so the events are processed inside the timed
    // span to include the first painting.
    auto* window = new porvik::frmPorvik(db);
    window->show();
    app.processEvents();
    const double windowOpen = Seconds(t);
    // A time counts only if the window really reached the first listing; otherwise the run ends
    // without printing ratios.
    if (window->recordCaption() != QStringLiteral("Record: 1")) {
        std::fprintf(stderr, "first listing not shown: %s\n", qPrintable(window->recordCaption()));
        return 1;
    }

    // A walk of next moves.
    t = Clock::now();
    {
        porvik::DirectoryCursor bare(db);
        for (long i = 0; i < moves; ++i) {
            bare.MoveNext();
            sink += ReadShown(bare);
        }
    }
    const double bareWalk = Seconds(t);
    // Found by object name before the clock starts, so the search through the child widgets is not
    // timed.
    auto* next = window->findChild<QToolButton*>(QStringLiteral("Data1_Next"));
    t = Clock::now();
    // Each click runs its connected slots before returning, so the moves happen one by one;
    // repaints left in the queue are handled by the single processEvents call after the loop.
    for (long i = 0; i < moves; ++i) next->click();
    app.processEvents();
    const double windowWalk = Seconds(t);
    if (window->recordCaption() != QStringLiteral("Record: %1").arg(moves + 1)) {
        std::fprintf(stderr, "walk ended at %s\n", qPrintable(window->recordCaption()));
        return 1;
    }

    // File > Write Index: a whole-table walk with the title showing every pass.
    const fs::path cwd = fs::current_path();
    // Neither index run is given an output path, so both work from the temporary folder, where
    // relative paths resolve. The old directory is restored once both are timed.
    fs::current_path(folder.path());
    t = Clock::now();
    {
        porvik::DirectoryCursor bare(db);
        // Its callbacks do nothing, so this run measures the index writing without the cost of
        // showing progress.
        SilentOperator silent;
        porvik::WriteSearchIndex(bare, silent);
    }
    const double bareIndex = Seconds(t);
    auto* writeIndex = window->findChild<QAction*>(QStringLiteral("Menu_File_Write_Index"));
    t = Clock::now();
    writeIndex->trigger();
    app.processEvents();
    const double windowIndex = Seconds(t);
    fs::current_path(cwd);
    // The title must be back to its plain text once the action has finished; a leftover progress
    // or error title fails the run.
    if (window->windowTitle() != QStringLiteral("SearchPorvik")) {
        std::fprintf(stderr, "index title: %s\n", qPrintable(window->windowTitle()));
        return 1;
    }

    // A ratio above 1 means the window took longer than the bare cursor. For the moves, 0.05 s
    // over 2000 clicks prints as 25.0 us/move.
    std::printf("start to first listing: window %.4f s, bare cursor %.4f s, ratio %.2f\n",
                windowOpen, bareOpen, windowOpen / bareOpen);
    std::printf("%ld next moves: window %.4f s (%.1f us/move), bare cursor %.4f s, ratio %.2f\n",
                moves, windowWalk, windowWalk * 1e6 / moves, bareWalk, windowWalk / bareWalk);
    std::printf("Write Index of %ld listings: window %.3f s, bare cursor %.3f s, ratio %.2f\n",
                listings, windowIndex, bareIndex, windowIndex / bareIndex);
    std::printf("(read %zu bytes)\n", sink);
    // The window has no parent to delete it, and widgets must be destroyed while the QApplication
    // still exists.
    delete window;
    return 0;
}
