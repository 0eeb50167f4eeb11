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

// Copies the view into an owned string; an empty text is bound as empty text, not NULL, so the NOT
// NULL columns accept it.
void BindText(Statement& s, int index, std::string_view text) {
    s.Bind(index, FieldValue(std::string(text)));
}

}  // namespace

bool CheckTable(sqlite3* db, const std::string& file) {
    const std::string start = "The database file " + file + " has a porvik_settings that ";
    const std::string end = "; the settings cannot be read or kept there.";
    const auto columns = cursor_impl::SideTableColumns(db, file, "porvik_settings", start, end);
    if (!columns) return false;
    // The names come back in lower case, so a column written Name or VALUE passes too; extra
    // columns are accepted.
    for (const char* needed : {"name", "value"}) {
        if (std::find(columns->begin(), columns->end(), needed) == columns->end())
            Refuse(start + "lacks the column " + needed + end, file);
    }
    return true;
}

std::optional<std::string> Read(sqlite3* db, const std::string& file, std::string_view name) {
    if (!CheckTable(db, file)) return std::nullopt;
    Statement read(db, "SELECT value FROM porvik_settings WHERE name = ?");
    BindText(read, 1, name);
    if (!read.Step()) return std::nullopt;
    // An empty result means the name is kept with an empty or NULL value, unlike no value. The
    // text is copied before the statement is finalized on return.
    return read.Text(0);
}

void Write(sqlite3* db, const std::string& file, std::string_view name, std::string_view value) {
    // The caller's write lock keeps other programs from making the table between this check and
    // the CREATE.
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
    // If this insert throws, the old value is already deleted; only the caller's rollback brings
    // it back.
    Statement keep(db, "INSERT INTO porvik_settings (name, value) VALUES (?, ?)");
    BindText(keep, 1, name);
    BindText(keep, 2, value);
    keep.Step();
}

}  // namespace porvik::settings
