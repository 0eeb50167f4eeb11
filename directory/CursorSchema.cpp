// DirectoryCursor's schema checks: the table a database file must hold (the appender checks
// with it too), the empty table of a new one, and the shape of a side table.
#include <algorithm>
#include <cctype>
#include <optional>
#include <string>
#include <vector>

#include "directory/SqliteParts.h"

namespace porvik {

namespace cursor_impl {

/// The 21 column names, quoted, each followed by `suffix`, joined by ", ".
std::string ColumnList(const char* suffix) {
    std::string s;
    for (int i = 0; i < kFieldCount; ++i) {
        // The separator goes before each name but the first, so the list never ends in a comma:
        // with the suffix " TEXT", two names give "a" TEXT, "b" TEXT.
        if (i) s += ", ";
        s += '"';
        s += FieldName(i);
        s += '"';
        s += suffix;
    }
    return s;
}

// IF NOT EXISTS leaves a table porvik that is already there as it is, whatever its columns;
// judging them is the work of CheckListingTable.
std::string CreateListingTableSql() {
    return "CREATE TABLE IF NOT EXISTS porvik (" + ColumnList(" TEXT") + ")";
}

// Callers lower both sides before comparing, because SQLite matches column names without regard to
// ASCII case. The cast to unsigned char is needed: std::tolower is undefined for a negative char.
std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

void CheckListingTable(sqlite3* db, const std::string& name) {
    // Reading the schema is the first read of the file: a file that is no database fails here.
    sqlite3_stmt* stmt = nullptr;
    const char* sql = "SELECT name FROM pragma_table_info('porvik')";
    int rc = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
    std::vector<std::string> columns;
    // A prepare that succeeds leaves SQLITE_OK and each row leaves SQLITE_ROW. A failed prepare
    // skips the loop, and its code reaches the tests below with a null statement, which
    // sqlite3_finalize accepts.
    while (rc == SQLITE_OK || rc == SQLITE_ROW) {
        rc = sqlite3_step(stmt);
        if (rc == SQLITE_ROW) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
            columns.push_back(Lower(text ? text : ""));
        }
    }
    // Copied before the finalize, as a later call on the connection may replace the message.
    const std::string error = sqlite3_errmsg(db);
    sqlite3_finalize(stmt);
    if (rc == SQLITE_NOTADB)
        Refuse("The database file " + name + " is not an SQLite database.", name);
    if (rc != SQLITE_DONE)
        Refuse("The database file " + name + " cannot be read: " + error + ".", name);
    if (columns.empty()) Refuse("The database file " + name + " has no table porvik.", name);

    std::string missing;
    for (int i = 0; i < kFieldCount; ++i) {
        // Only missing names count: extra columns and another column order pass.
        if (std::find(columns.begin(), columns.end(), Lower(FieldName(i))) == columns.end()) {
            if (!missing.empty()) missing += ", ";
            missing += FieldName(i);
        }
    }
    if (!missing.empty())
        Refuse("The database file " + name +
                   " has no usable table porvik (missing columns: " + missing + ").",
               name);
}

// Returns no value when the main database has no such table, and otherwise its column names in
// lower case, for the caller to compare with Lower. `start` and `end` frame the refusal, so that
// it reads as the caller's own.
std::optional<std::vector<std::string>> SideTableColumns(sqlite3* db, const std::string& file,
                                                         const std::string& table,
                                                         const std::string& start,
                                                         const std::string& end) {
    Statement kind(db, "SELECT type, wr FROM pragma_table_list WHERE schema = 'main' AND name = ?");
    kind.Bind(1, FieldValue(table));
    if (!kind.Step()) return std::nullopt;
    // A view or a virtual table has another type, and wr is 1 for a WITHOUT ROWID table, which
    // lacks the rowid that DeletedListings works by.
    if (kind.Text(0) != "table" || sqlite3_column_int64(kind.get(), 1) != 0)
        Refuse(start + "is not a plain table (it is a " + kind.Text(0) + ")" + end, file);
    Statement info(db, "SELECT name FROM pragma_table_info(?)");
    info.Bind(1, FieldValue(table));
    std::vector<std::string> columns;
    while (info.Step()) columns.push_back(Lower(info.Text(0)));
    return columns;
}

void CreateListingTable(sqlite3* db, const std::string& name) {
    const std::string sql = CreateListingTableSql();
    char* err = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
        std::string message = "The table porvik cannot be created in " + name + ": " +
                              (err ? err : sqlite3_errmsg(db)) + ".";
        // The text belongs to SQLite's allocator. It is already copied into `message` and must be
        // freed before Refuse leaves the function.
        sqlite3_free(err);
        Refuse(message, sql);
    }
}

}  // namespace cursor_impl
}  // namespace porvik
