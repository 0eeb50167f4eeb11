#!/usr/bin/env bash
# The statement that makes the table porvik, its 21 columns TEXT, for the scripts that build a
# directory database by hand (tests, benchmarks, screenshots). Sourced, it gives
# listing_table_sql and new_directory; run, it prints the statement, or with a DB argument runs
# new_directory DB.

# listing_table_sql: prints the CREATE TABLE statement of the table porvik.
listing_table_sql() {
    cat <<'SQL'
CREATE TABLE porvik (FILENO TEXT, NATLORGCOD TEXT, NAME TEXT, CONTACT TEXT, ADDRESS1 TEXT,
    ADDRESS2 TEXT, CITY TEXT, STATE TEXT, ZIP TEXT, DP TEXT, CARID TEXT, DAYNO TEXT, FAXNO TEXT,
    NIGHTNO TEXT, EMAIL TEXT, WEBSITE TEXT, GRAPHICS TEXT, GRAP_LINK TEXT, Description TEXT,
    Keywords TEXT, URL TEXT);
SQL
}

# new_directory DB [SQLITE3-OPTION...]: makes the table porvik in the new database DB, then runs
# the SQL of standard input there (the listings to put in), in one sqlite3 run.
new_directory() {
    local db=$1
    shift
    { listing_table_sql; cat; } | sqlite3 "$@" "$db"
}

if [[ ${BASH_SOURCE[0]} == "$0" ]]; then
    if (($# > 0)); then new_directory "$@"; else listing_table_sql; fi
fi
