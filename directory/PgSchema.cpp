// PgSchema: the server's tables, made once by whichever program comes first, under an
// advisory lock so that two making them at once do not collide.
#include "directory/PgSchema.h"

#include "directory/CursorImpl.h"
#include "files/PorvikError.h"

namespace porvik::pg {

using cursor_impl::ColumnList;

namespace {

/// The 21 columns as a jsonb object of their names.
std::string FieldsJson(const char* row) {
    // Pairs each name with its value: a field X and row OLD give 'X', OLD."X". With 21 fields that
    // makes 42 arguments, below PostgreSQL's usual limit of 100 per function call. The names are
    // quoted but not escaped, so a field name must hold no quote character.
    std::string s = "jsonb_build_object(";
    for (int i = 0; i < kFieldCount; ++i) {
        if (i) s += ", ";
        // Appended piece by piece: GCC 12 at -O3 warns falsely (-Wrestrict) on a chain of +.
        s.append("'").append(FieldName(i)).append("', ").append(row).append(".\"");
        s.append(FieldName(i)).append("\"");
    }
    return s + ")";
}

}  // namespace

bool HasTables(Connection& c) {
    // to_regclass gives NULL for an unknown table instead of an error, so a missing porvik shows
    // up as no rows. The conditions leave out system columns and dropped ones, which stay in
    // pg_attribute.
    Result r = c.Exec(
        "SELECT attname FROM pg_attribute WHERE attrelid = to_regclass('porvik') AND attnum > 0 "
        "AND NOT attisdropped");
    if (r.Rows() == 0) return false;
    // Only names are compared, case included: extra columns are accepted, and column types and the
    // other two tables are not looked at.
    std::vector<std::string> needed = {"id", "row_version", "changed_at", "changed_by"};
    for (int i = 0; i < kFieldCount; ++i) needed.emplace_back(FieldName(i));
    std::string missing;
    for (const std::string& name : needed) {
        bool found = false;
        for (int row = 0; row < r.Rows() && !found; ++row) found = r.Text(row, 0) == name;
        if (!found) missing += (missing.empty() ? "" : ", ") + name;
    }
    // Thrown rather than returned as false, because false leads the store to CreateTables, whose
    // IF NOT EXISTS would leave a table of another shape as it is.
    if (!missing.empty())
        throw PorvikError(PorvikError::Kind::Data,
                          "The server database " + c.Uri() +
                              " has no usable table porvik (missing columns: " + missing + ").",
                          c.Uri());
    return true;
}

void CreateTables(Connection& c) {
    // Both porvik and porvik_deleted get this list, so that PgStore can move a listing between
    // them by column name.
    const std::string fields = ColumnList(" text");
    // The lock is taken before anything is created and lasts until the transaction ends. Triggers
    // are dropped and made anew, so a repeated run is harmless to them. porvik_stamp overrides
    // whatever row_version a writer sends: 1 on insert, then 2 after the first update, which is
    // the number PgStore's conditional update compares.
    const std::string sql =
        "BEGIN;"
        "SELECT pg_advisory_xact_lock(hashtext('porvik schema'));"
        "CREATE TABLE IF NOT EXISTS porvik (id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY, "
        "row_version bigint NOT NULL DEFAULT 1, " +
        fields +
        ", changed_at timestamptz NOT NULL DEFAULT now(), changed_by text NOT NULL DEFAULT "
        "current_user);"
        "CREATE TABLE IF NOT EXISTS porvik_deleted (entry bigint GENERATED ALWAYS AS IDENTITY "
        "PRIMARY KEY, deleted_at text NOT NULL, listing_rowid bigint NOT NULL, " +
        fields +
        ");"
        "CREATE TABLE IF NOT EXISTS porvik_history (entry bigint GENERATED ALWAYS AS IDENTITY "
        "PRIMARY KEY, listing_id bigint NOT NULL, what text NOT NULL, "
        "at timestamptz NOT NULL DEFAULT clock_timestamp(), role text NOT NULL DEFAULT "
        "current_user, application text, old_values jsonb, new_values jsonb);"
        "CREATE INDEX IF NOT EXISTS porvik_history_listing ON porvik_history (listing_id, entry);"
        // Before a write: the version counts every change, whoever makes it (psql too).
        "CREATE OR REPLACE FUNCTION porvik_stamp() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
        "NEW.row_version := CASE WHEN TG_OP = 'UPDATE' THEN OLD.row_version + 1 ELSE 1 END; "
        "NEW.changed_at := now(); NEW.changed_by := current_user; RETURN NEW; END $$;"
        // After it: one history row, and a notification for the windows that listen.
        "CREATE OR REPLACE FUNCTION porvik_record() RETURNS trigger LANGUAGE plpgsql AS $$ "
        "DECLARE listing bigint := CASE WHEN TG_OP = 'DELETE' THEN OLD.id ELSE NEW.id END; "
        "BEGIN INSERT INTO porvik_history (listing_id, what, application, old_values, "
        "new_values) VALUES (listing, lower(TG_OP), current_setting('application_name'), "
        "CASE WHEN TG_OP = 'INSERT' THEN NULL ELSE " +
        FieldsJson("OLD") + " END, CASE WHEN TG_OP = 'DELETE' THEN NULL ELSE " + FieldsJson("NEW") +
        " END); PERFORM pg_notify('" + kChannel +
        "', lower(TG_OP) || ' ' || listing); RETURN NULL; END $$;"
        "DROP TRIGGER IF EXISTS porvik_stamp ON porvik;"
        "CREATE TRIGGER porvik_stamp BEFORE INSERT OR UPDATE ON porvik FOR EACH ROW EXECUTE "
        "FUNCTION porvik_stamp();"
        "DROP TRIGGER IF EXISTS porvik_record ON porvik;"
        "CREATE TRIGGER porvik_record AFTER INSERT OR UPDATE OR DELETE ON porvik FOR EACH ROW "
        "EXECUTE FUNCTION porvik_record();"
        "COMMIT;";
    c.Ensure();
    // PQexec takes several statements in one string, which the parameterised calls do not. It
    // stops at the first error and returns only the last result, here that of COMMIT.
    PGresult* r = PQexec(c.get(), sql.c_str());
    // Read before PQclear frees the result; a null result counts as failure.
    const bool ok = r && PQresultStatus(r) == PGRES_COMMAND_OK;
    PQclear(r);
    if (!ok) {
        // An error skips the COMMIT in the string, so the failed transaction is still open and
        // would refuse further statements.
        c.TryExec("ROLLBACK");
        c.Fail("CREATE TABLE porvik");
    }
}

}  // namespace porvik::pg
