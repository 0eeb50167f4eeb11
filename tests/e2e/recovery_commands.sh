#!/usr/bin/env bash
# End-to-end test of backup, delete and restore-deleted: the real program on a database made by
# sqlite3, its exit codes, what goes to standard output and standard error, and the tables left.
set -euo pipefail
# shellcheck source=../support/checks.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/checks.sh"
# shellcheck source=../support/listing_table.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/listing_table.sh"

PORVIK=${1:?usage: recovery_commands.sh PATH-TO-PORVIK}
WORK=$(mktemp -d)
HOLDER=
cleanup() {
    [[ -n $HOLDER ]] && kill "$HOLDER" 2>/dev/null
    rm -rf "$WORK"
}
trap cleanup EXIT
cd "$WORK"
export XDG_CONFIG_HOME=$WORK/config XDG_DATA_HOME=$WORK/data HOME=$WORK


# run EXPECTED-EXIT ARGS...: porvik on dir.db; standard output in out, standard error in err.
run() {
    local want=$1 got=0
    shift
    "$PORVIK" --database "$WORK/dir.db" "$@" </dev/null >out 2>err || got=$?
    [[ $got -eq $want ]] || fail "porvik $* exited $got, expected $want; stderr: $(cat err)"
}
sql() { sqlite3 -batch "${2:-dir.db}" "$1"; }
expect() {  # expect WHAT GOT WANTED
    [[ $2 == "$3" ]] || fail "$1: got \"$2\", expected \"$3\""
}

new_directory dir.db <<'SQL'
INSERT INTO porvik (FILENO, NAME, CITY) VALUES ('000101', 'Blue Pizza Shop', 'Athens');
INSERT INTO porvik (FILENO, NAME, CONTACT, Description)
    VALUES ('000102', 'Book Nook', '', 'two' || char(13, 10) || 'lines');
INSERT INTO porvik (FILENO, NAME) VALUES ('000103', 'Cafe');
SQL
before=$(sql "SELECT quote(FILENO), quote(NAME), quote(CONTACT), quote(ADDRESS1),
    quote(Description) FROM porvik WHERE NAME = 'Book Nook'")

# --- nothing deleted yet: the list is empty, and the database gets no new table ----------------
run 0 restore-deleted
expect "first list, stdout" "$(cat out)" ""
expect "first list, stderr" "$(cat err)" "No deleted listings are kept."
expect "tables before any delete" "$(sql "SELECT group_concat(name) FROM sqlite_master")" "porvik"

# --- delete keeps the listing; the published table keeps its 21 columns -----------------------
run 0 delete 2
expect "delete message" "$(cat err)" \
    "Deleted the listing at position 2 (FILENO 000102, NAME Book Nook); \"porvik --database $WORK/dir.db restore-deleted 1\" brings it back."
expect "listings after delete" "$(sql "SELECT group_concat(NAME, '|') FROM porvik")" \
    "Blue Pizza Shop|Cafe"
expect "columns of porvik" "$(sql "SELECT count(*) FROM pragma_table_info('porvik')")" 21
expect "kept row id" "$(sql "SELECT listing_rowid FROM porvik_deleted")" 2
[[ $(sql "SELECT deleted_at FROM porvik_deleted") =~ ^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\.[0-9]{3}Z$ ]] ||
    fail "deleted_at is not UTC ISO 8601: $(sql "SELECT deleted_at FROM porvik_deleted")"

run 0 write-index
grep -q "Book Nook" porvik.txt && fail "porvik.txt holds the deleted listing"

# --- the list goes to standard output, one tab-separated line per kept listing ----------------
run 0 restore-deleted --list
expect "list stderr" "$(cat err)" ""
expect "list line" "$(cut -f1-3 out)" "$(printf '1\t000102\tBook Nook')"
expect "list time" "$(cut -f4 out)" "$(sql "SELECT deleted_at FROM porvik_deleted")"

# --- usage errors (2) and a number not listed (1) change nothing ------------------------------
run 2 restore-deleted --list 1
expect "usage error" "$(cat err)" "porvik: restore-deleted takes --list or numbers N, not both
Run \"porvik --help\" for the commands and their options."
run 2 restore-deleted first
run 2 backup
run 1 restore-deleted 2
expect "refusal" "$(cat err)" \
    "porvik: There is no deleted listing number 2; 1 deleted listing is kept (restore-deleted --list shows them). Nothing was restored."
for number in 0 -1 99999999999999999999999; do
    run 1 restore-deleted "$number"
    expect "refusal of $number" "$(cat err)" \
        "porvik: There is no deleted listing number $number; 1 deleted listing is kept (restore-deleted --list shows them). Nothing was restored."
done
expect "kept after refusals" "$(sql "SELECT count(*) FROM porvik_deleted")" 1

# --- restore: appended at the end, every field as it was, no longer kept ----------------------
run 0 restore-deleted 1
expect "restore message" "$(cat err)" \
    "Restored FILENO 000102, NAME Book Nook as the listing at position 3."
expect "order after restore" "$(sql "SELECT group_concat(NAME, '|') FROM (SELECT NAME FROM porvik ORDER BY rowid)")" \
    "Blue Pizza Shop|Cafe|Book Nook"
expect "fields after restore" "$(sql "SELECT quote(FILENO), quote(NAME), quote(CONTACT),
    quote(ADDRESS1), quote(Description) FROM porvik WHERE NAME = 'Book Nook'")" "$before"
expect "kept after restore" "$(sql "SELECT count(*) FROM porvik_deleted")" 0

# --- the command the delete message suggests works as typed, in a folder a shell must quote ----
odd="$WORK/it's a folder"
mkdir -p "$odd" "$WORK/bin"
ln -s "$PORVIK" "$WORK/bin/porvik"
cp dir.db "$odd/copy.db"
"$PORVIK" --database "$odd/copy.db" delete 1 </dev/null 2>err || fail "delete in $odd failed: $(cat err)"
suggested=$(sed -n 's/.*; "\(.*\)" brings it back\.$/\1/p' err)
PATH="$WORK/bin:$PATH" bash -c "$suggested" </dev/null 2>err ||
    fail "the suggested \"$suggested\" failed: $(cat err)"
expect "restored by the suggested command" \
    "$(sql "SELECT group_concat(NAME, '|') FROM (SELECT NAME FROM porvik ORDER BY rowid)" "$odd/copy.db")" \
    "Cafe|Book Nook|Blue Pizza Shop"

# --- backup: a copy, never over an existing file unless --force -------------------------------
run 0 backup copy.db
expect "listings in the copy" "$(sql "SELECT count(*) FROM porvik" copy.db)" 3
run 1 backup copy.db
run 1 backup --force dir.db
expect "database after backup onto itself" "$(sql "SELECT count(*) FROM porvik")" 3
run 0 backup --force copy.db

# --- backup while another program is writing: it waits for the commit -------------------------
sqlite3 dir.db "BEGIN EXCLUSIVE; INSERT INTO porvik (NAME) VALUES ('Late'); SELECT 'locked';" \
    ".shell sleep 1" "COMMIT;" >holder.out 2>&1 &
HOLDER=$!
for _ in $(seq 100); do grep -q locked holder.out 2>/dev/null && break; sleep 0.05; done
grep -q locked holder.out || fail "the writer did not start"
run 0 backup --force copy.db
wait "$HOLDER" || true
HOLDER=
expect "listings in the copy made during a write" "$(sql "SELECT count(*) FROM porvik" copy.db)" 4
ls -A | grep -q '^\.copy\.db\.' && fail "a temporary file of the backup was left: $(ls -A)"

finish_checks "recovery commands: all checks passed"
