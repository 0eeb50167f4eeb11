#!/usr/bin/env bash
# End-to-end test of moving a directory: the real porvik imports a table of an Access database,
# writes the search index, exports the table to CSV and imports that into a second database;
# both databases, their exports and their indexes must agree, and a failing import must leave a
# database byte for byte as it was.
set -euo pipefail
# shellcheck source=../support/checks.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/checks.sh"

PORVIK=${1:?usage: data_round_trip.sh PATH-TO-PORVIK NWIND.MDB}
MDB=${2:?usage: data_round_trip.sh PATH-TO-PORVIK NWIND.MDB}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"
export XDG_CONFIG_HOME=$WORK/config XDG_DATA_HOME=$WORK/data HOME=$WORK


# run EXPECTED-EXIT ARGS...: standard error is left in the file err.
run() {
    local want=$1 got=0
    shift
    "$PORVIK" "$@" </dev/null >out 2>err || got=$?
    [[ $got -eq $want ]] || fail "porvik $* exited $got, expected $want; stderr: $(cat err)"
}

# Every value with Null kept apart from the empty text.
dump() {
    sqlite3 "$1" "SELECT quote(FILENO), quote(NAME), quote(CONTACT), quote(ADDRESS1), quote(CITY),
                  quote(ZIP), quote(DAYNO), quote(FAXNO), quote(EMAIL), quote(URL), quote(Keywords)
                  FROM porvik ORDER BY rowid"
}

maps=(--map FILENO=CustomerID --map NAME=CompanyName --map CONTACT=ContactName
      --map ADDRESS1=Address --map ZIP=PostalCode --map DAYNO=Phone --map FAXNO=Fax
      --map Keywords=Country --map URL=CustomerID)

run 0 --database one.db import-mdb "$MDB" --table Customers "${maps[@]}"
grep -q "^Imported 91 listings from $MDB, table Customers into one.db (positions 1 to 91)\.$" err ||
    fail "import-mdb report: $(cat err)"
grep -q '^Columns ignored: ContactTitle, Region$' err || fail "ignored columns: $(cat err)"

mkdir one two
(cd one && "$PORVIK" --database ../one.db write-index 2>/dev/null) || fail "write-index one"
run 0 --database one.db export-csv one.csv
grep -q '^Exported 91 listings from one.db to one.csv\.$' err || fail "export report: $(cat err)"
[[ $(head -c 200 one.csv) == FILENO,NATLORGCOD,NAME,* ]] || fail "export header"
grep -q 'Antonio Moreno Taquería' one.csv || fail "accents in the export"

run 0 --database two.db import-csv one.csv
grep -q '^Encoding: UTF-8$' err || fail "encoding line: $(cat err)"
(cd two && "$PORVIK" --database ../two.db write-index 2>/dev/null) || fail "write-index two"
run 0 --database two.db export-csv two.csv

[[ $(dump one.db) == "$(dump two.db)" ]] || fail "the two databases differ"
[[ $(dump two.db | grep -c "'Antonio Moreno Taquería'") -eq 1 ]] || fail "accented name"
[[ $(dump two.db | grep -c '^.*NULL.*$') -gt 0 ]] || fail "no Null came through"
cmp -s one.csv two.csv || fail "the two exports differ"
cmp -s one/porvik.txt two/porvik.txt || fail "the two indexes differ"
[[ $(grep -c '' one/porvik.txt) -ge 91 ]] || fail "index lines"

# All or nothing: a bad record at the end adds nothing and leaves the bytes.
cp two.db before.db
{ cat one.csv; printf '"unterminated\r\n'; } >bad.csv
run 1 --database two.db import-csv bad.csv
# Some addresses hold line breaks: the bad record starts after the export's last physical line.
grep -q "^porvik: bad.csv, line $(($(wc -l <one.csv) + 1)): a quoted value is not closed" err || fail "bad.csv: $(cat err)"
cmp -s before.db two.db || fail "a failed import changed the database"
run 1 --database three.db import-csv bad.csv
[[ ! -e three.db ]] || fail "a failed import created its database"
run 2 --database two.db import-csv one.csv --map NAME
cmp -s before.db two.db || fail "a usage error changed the database"

# The Windows-1252 file of an older spreadsheet.
printf 'Name,City\r\nCaf\xe9 M\xfcller,Z\xfcrich\r\n' >old.csv
run 0 --database old.db import-csv old.csv
grep -q '^Encoding: Windows-1252' err || fail "Windows-1252 not told: $(cat err)"
[[ $(sqlite3 old.db 'SELECT NAME || "/" || CITY FROM porvik') == 'Café Müller/Zürich' ]] ||
    fail "Windows-1252 text"

finish_checks "data round trip: all checks passed"
