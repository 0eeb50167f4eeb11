#!/usr/bin/env bash
# End-to-end test of porvik on a server database: the same listings imported into a file and
# into the test run's PostgreSQL server give the same bytes from every command; delete and
# restore-deleted, copy-to both ways, history, backup through pg_dump, and the refusals (a password in the URI, a database
# without the tables, a password that only a file may give).
# Exit status: 0 passed, 1 failed, 77 skipped (no test server was started).
set -euo pipefail
# shellcheck source=../support/checks.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/checks.sh"
# shellcheck source=../support/listing_table.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/listing_table.sh"

PORVIK=${1:?usage: server_store.sh PATH-TO-PORVIK ACCESS-FILE}
MDB=${2:?usage: server_store.sh PATH-TO-PORVIK ACCESS-FILE}
SOCKET=${PORVIK_TEST_PGHOST:-}
if [[ -z $SOCKET || ! -S $SOCKET/.s.PGSQL.5432 ]]; then
    echo "SKIP: no test server (PORVIK_TEST_PGHOST) was started"
    exit 77
fi
WORK=$(mktemp -d)
DB=porvik_e2e_$$
BARE=porvik_e2e_bare_$$
EMPTY=porvik_e2e_empty_$$
cleanup() {
    psql -X -q -h "$SOCKET" -d postgres -c "DROP DATABASE IF EXISTS $DB WITH (FORCE)" \
        -c "DROP DATABASE IF EXISTS $BARE WITH (FORCE)" \
        -c "DROP DATABASE IF EXISTS $EMPTY WITH (FORCE)" >/dev/null 2>&1 || true
    rm -rf "$WORK"
}
trap cleanup EXIT
cd "$WORK"
export XDG_CONFIG_HOME=$WORK/config XDG_DATA_HOME=$WORK/data HOME=$WORK
psql -X -q -h "$SOCKET" -d postgres -c "CREATE DATABASE $DB" -c "CREATE DATABASE $BARE" \
    -c "CREATE DATABASE $EMPTY"
URI="postgresql:///$DB?host=$SOCKET"

# on DATABASE FOLDER EXPECTED-EXIT ARGS...: runs porvik in FOLDER; stderr into FOLDER/err.
on() {
    local database=$1 folder=$2 want=$3 got=0
    shift 3
    mkdir -p "$folder/sites"
    (cd "$folder" && "$PORVIK" --database "$database" "$@" </dev/null >out 2>err) || got=$?
    [[ $got -eq $want ]] || fail "porvik $* in $folder exited $got, expected $want: $(cat "$folder/err")"
}

# The listings: no value and empty text apart, line breaks, a tab, letters outside ASCII.
new_directory seed.db <<'SQL'
INSERT INTO porvik (FILENO, NATLORGCOD, NAME, CONTACT, ADDRESS1, CITY, STATE, ZIP, DP, DAYNO,
    NIGHTNO, EMAIL, GRAPHICS, GRAP_LINK, Description, Keywords, URL)
VALUES ('000101', 'R12', 'Blue Pizza Shop', 'Ann Lee', '12 Main St', 'Athens', 'GA', '30601',
    'X', '706-555-0101', '', 'ann@bluepizza.example', 'logo.gif', 'http://bluepizza.example/',
    'Pizza by the slice.' || char(13, 10) || 'Open late.', 'pizza,' || char(9) || 'slice',
    'http://bluepizza.example/');
INSERT INTO porvik (NAME, CITY) VALUES ('Nameless', 'Macon');
INSERT INTO porvik (FILENO, NAME, CITY, EMAIL, WEBSITE, GRAPHICS)
VALUES ('000103', 'Café Zürich', 'Zürich', 'info@cafe.example', 'www.cafe.example', '2.gif');
INSERT INTO porvik (FILENO, NATLORGCOD, NAME, ADDRESS1, CITY, EMAIL)
VALUES ('000104', 'M', 'Łódź Books', '', 'Łódź', 'books@lodz.example');
SQL
on seed.db . 0 export-csv seed.csv
on file.db . 0 import-csv seed.csv
on "$URI" . 0 import-csv seed.csv
grep -qF "4 listings" err || fail "the server import names no count: $(cat err)"

# --- the same bytes from every command on both stores ---
for store in file server; do
    database=$WORK/file.db
    [[ $store == server ]] && database=$URI
    on "$database" "$store" 0 write-index
    on "$database" "$store" 0 write-page 1
    on "$database" "$store" 0 write-page 3
    on "$database" "$store" 0 write-menu-page 4
    on "$database" "$store" 0 export-email
    on "$database" "$store" 0 export-csv listings.csv
    on "$database" "$store" 1 check
    mv "$store/out" "$store/check.out"
    on "$database" "$store/site" 0 publish --keep-going
    on "$database" "$store" 0 delete 2
    on "$database" "$store" 0 restore-deleted 1
    on "$database" "$store/after" 0 write-index
    rm -f "$store/err" "$store/out" "$store/site/err" "$store/site/out" "$store/after/err" \
        "$store/after/out"
done
sed -i "s|$WORK/file.db|DATABASE|" file/*.csv 2>/dev/null || true
if ! diff -r file server >diff.out; then
    fail "the server's files differ from the file's:"
    head -30 diff.out >&2
fi
[[ -s server/porvik.txt && -s server/site/porvik.txt && -s server/listings.csv && -s server/check.out ]] ||
    fail "the server wrote no files: $(ls -R server)"
tail -n 1 server/after/porvik.txt | grep -q "Nameless" ||
    fail "the restored listing is not last: $(tail -n 1 server/after/porvik.txt)"

# --- import-mdb: the same listings in both stores ---
maps=(--map FILENO=CustomerID --map NAME=CompanyName --map CONTACT=ContactName
      --map ADDRESS1=Address --map ZIP=PostalCode --map Keywords=Country)
on "$WORK/access.db" . 0 import-mdb "$MDB" --table Customers "${maps[@]}"
on "postgresql:///$EMPTY?host=$SOCKET" . 0 import-mdb "$MDB" --table Customers "${maps[@]}"
grep -qF "Imported 91 listings" err || fail "import-mdb into the server: $(cat err)"
on "$WORK/access.db" access-file 0 export-csv listings.csv
on "postgresql:///$EMPTY?host=$SOCKET" access-server 0 export-csv listings.csv
cmp -s access-file/listings.csv access-server/listings.csv ||
    fail "import-mdb gave the server other listings than the file"
psql -X -q -h "$SOCKET" -d postgres -c "DROP DATABASE $EMPTY WITH (FORCE)" -c "CREATE DATABASE $EMPTY"

# --- copy-to both ways gives the same table; history ---
on "$URI" . 0 copy-to "$WORK/copy.db"
grep -qF "Copied 4 listings and 0 deleted listings" err || fail "copy-to says: $(cat err)"
on "$WORK/copy.db" copied 0 export-csv listings.csv
on "$URI" . 0 export-csv listings.csv
cmp -s copied/listings.csv listings.csv || fail "the copy in the file differs from the server"
on "$URI" . 1 copy-to "$WORK/copy.db"
grep -qF "already holds 4 listings" err || fail "copy-to over listings: $(cat err)"
on "$WORK/copy.db" . 0 copy-to "postgresql:///$BARE?host=$SOCKET"
on "postgresql:///$BARE?host=$SOCKET" back 0 export-csv listings.csv
cmp -s back/listings.csv listings.csv || fail "the table copied back differs"
psql -X -q -h "$SOCKET" -d "$DB" -c "UPDATE porvik SET \"CITY\" = 'Rome' WHERE \"NAME\" = 'Nameless'"
on "$URI" . 0 history 4
head -n 1 out | grep -q "  update$" || fail "history does not start with the update: $(cat out)"
grep -qF '    CITY: "Macon" -> "Rome"' out || fail "history lacks the change: $(cat out)"
on "$WORK/copy.db" . 0 history 1
grep -qF "keeps no history" out || fail "history on a file: $(cat out)"

# --- backup: pg_dump's custom format, never over an existing file without --force ---
on "$URI" . 0 backup dump.pgc
grep -qF "pg_dump" err || fail "backup does not say it used pg_dump: $(cat err)"
pg_restore -l dump.pgc | grep -q "TABLE DATA public porvik " ||
    fail "the dump holds no data of porvik"
[[ $(stat -c %a dump.pgc) == 600 ]] || fail "the dump is not private: $(stat -c %a dump.pgc)"
on "$URI" . 1 backup dump.pgc
grep -qF "already exists; --force replaces it" err || fail "no-overwrite: $(cat err)"
on "$URI" . 0 backup --force dump.pgc

# --- refusals ---
# The password is made up here and refused before any connection: no credential is written down.
refused_secret=refused-$RANDOM$RANDOM
refused_userinfo="porvik_pw:$refused_secret"
on "postgresql://$refused_userinfo@/$DB?host=$SOCKET" . 1 write-index
grep -qF "~/.pgpass" err || fail "a password in the URI is not refused naming ~/.pgpass: $(cat err)"
grep -qF "$refused_secret" err && fail "the refusal shows the password"
on "postgresql:///$EMPTY?host=$SOCKET" . 1 write-index
grep -qF "has no table porvik yet" err || fail "a database without tables: $(cat err)"
[[ -z $(psql -X -At -h "$SOCKET" -d "$EMPTY" -c "SELECT to_regclass('porvik')") ]] ||
    fail "a batch command made the tables"

# A role that logs in with a password: none found is refused naming ~/.pgpass, PGPASSFILE serves.
PWURI="postgresql://porvik_pw@/$DB?host=$SOCKET"
on "$PWURI" . 1 write-index
grep -qF "~/.pgpass" err || fail "a missing password does not name ~/.pgpass: $(cat err)"
printf '*:*:*:porvik_pw:pw-of-the-tests\n' >"$WORK/pgpass"
chmod 600 "$WORK/pgpass"
PGPASSFILE=$WORK/pgpass on "$PWURI" pw 0 write-index
on "$URI" now 0 write-index
cmp -s pw/porvik.txt now/porvik.txt || fail "the index through PGPASSFILE differs"
grep -rqF "pw-of-the-tests" pw file server ./*.csv 2>/dev/null && fail "a file holds the password"

finish_checks "PASS: both stores give the same bytes; backup, refusals and passwords on the server"
