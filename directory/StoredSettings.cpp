// StoredSettings: porvik_settings, made by the first setting written, its shape checked before
// every use.
#include "directory/StoredSettings.h"

#include <algorithm>
#include <vector>

#include "directory/SqliteParts.h"

namespace porvik::settings {

using cursor_impl::Lower;
using cursor_impl::Refuse;
using cursor_impl::Statement;

namespace {

std::string Text(const Statement& s, int column) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s.get(), column));
    return text ? std::string(text, static_cast<size_t>(sqlite3_column_bytes(s.get(), column)))
                : std::string();
}

void BindText(Statement& s, int index, std::string_view text) {
    s.Bind(index, FieldValue(std::string(text)));
}

}  // namespace

bool CheckTable(sqlite3* db, const std::string& file) {
    Statement kind(db,
                   "SELECT type, wr FROM pragma_table_list WHERE schema = 'main' AND "
                   "name = 'porvik_settings'");
    if (!kind.Step()) return false;
    const std::string start = "The database file " + file + " has a porvik_settings that ";
    const std::string end = "; the settings cannot be read or kept there.";
    if (Text(kind, 0) != "table" || sqlite3_column_int64(kind.get(), 1) != 0)
        Refuse(start + "is not a plain table (it is a " + Text(kind, 0) + ")" + end, file);
    Statement info(db, "SELECT name FROM pragma_table_info('porvik_settings')");
    std::vector<std::string> columns;
    while (info.Step()) columns.push_back(Lower(Text(info, 0)));
    for (const char* needed : {"name", "value"}) {
        if (std::find(columns.begin(), columns.end(), needed) == columns.end())
            Refuse(start + "lacks the column " + needed + end, file);
    }
    return true;
}

std::optional<std::string> Read(sqlite3* db, const std::string& file, std::string_view name) {
    if (!CheckTable(db, file)) return std::nullopt;
    Statement read(db, "SELECT value FROM porvik_settings WHERE name = ?");
    BindText(read, 1, name);
    if (!read.Step()) return std::nullopt;
    return Text(read, 0);
}

void Write(sqlite3* db, const std::string& file, std::string_view name, std::string_view value) {
    if (!CheckTable(db, file)) {
        Statement(db,
                  "CREATE TABLE porvik_settings (name TEXT PRIMARY KEY NOT NULL, value TEXT NOT "
                  "NULL)")
            .Step();
    }
    // Delete then insert: works also on a table whose name column is not a key.
    Statement forget(db, "DELETE FROM porvik_settings WHERE name = ?");
    BindText(forget, 1, name);
    forget.Step();
    Statement keep(db, "INSERT INTO porvik_settings (name, value) VALUES (?, ?)");
    BindText(keep, 1, name);
    BindText(keep, 2, value);
    keep.Step();
}

}  // namespace porvik::settings
