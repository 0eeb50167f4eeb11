#!/usr/bin/env bash
# End-to-end test of the editor window as an operator uses it: the real porvik in a window on a
# private Xvfb display, driven by xdotool (log in, move, edit and Update, File > Write Index, the
# Write Page button, Edit > Delete and Undo Delete, Find in List, File > Import of an Access
# table through the mapping dialog by keys and Edit > Undo Import, File > Exit). The rows are
# checked with sqlite3 and the files against what the batch commands write for the same listings.
# Exits 77 (skipped) when Xvfb or xdotool is missing.
set -euo pipefail
# shellcheck source=../support/listing_table.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/listing_table.sh"
# shellcheck source=../support/display.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/display.sh"

PORVIK=${1:?usage: editor_window.sh PATH-TO-PORVIK NWIND-MDB}
NWIND=${2:?usage: editor_window.sh PATH-TO-PORVIK NWIND-MDB}
NWIND=$(cd "$(dirname "$NWIND")" && pwd)/$(basename "$NWIND")
PORVIK=$(cd "$(dirname "$PORVIK")" && pwd)/$(basename "$PORVIK")   # the test runs elsewhere
for tool in Xvfb xdotool; do
    if ! command -v "$tool" >/dev/null; then
        echo "SKIP: $tool is not installed (scripts/install-deps installs it)"
        exit 77
    fi
done

# Longest wait for any one step; every wait polls, so a fast machine never waits this long.
STEP_SECONDS=${PORVIK_E2E_STEP_SECONDS:-30}

WORK=$(mktemp -d)
mkdir -p "$WORK/run/sites" "$WORK/batch/sites" "$WORK/config" "$WORK/data" "$WORK/runtime"
chmod 700 "$WORK/runtime"
# Nothing of the person running the tests: no login password, no default database, no desktop.
export XDG_CONFIG_HOME=$WORK/config XDG_DATA_HOME=$WORK/data XDG_RUNTIME_DIR=$WORK/runtime
export HOME=$WORK QT_QPA_PLATFORM=xcb QT_LOGGING_RULES=porvik.startup.info=true
unset WAYLAND_DISPLAY QT_IM_MODULE XMODIFIERS SESSION_MANAGER DBUS_SESSION_BUS_ADDRESS

DB=$WORK/run/porvik.db
LOG=$WORK/porvik.log
xvfb_pid="" app_pid="" finished=0

cleanup() {
    local pid
    for pid in $app_pid $xvfb_pid; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    if [[ $finished == 1 ]]; then
        rm -rf "$WORK"
    else
        echo "The test's files, screenshots included, are kept in $WORK" >&2
    fi
}
trap cleanup EXIT
trap 'exit 143' TERM INT   # a stopped test stops its display and program too

# fail MESSAGE: a step did not do what it should; the later steps build on it, so the test ends
# here with a screenshot and the program's log.
fail() {
    echo "FAIL: $*" >&2
    if [[ -n ${DISPLAY:-} ]]; then
        kill -0 "$xvfb_pid" 2>/dev/null || echo "Xvfb has ended: $(cat "$WORK/xvfb.log")" >&2
        if command -v import >/dev/null; then
            import -window root "$WORK/failure.png" 2>/dev/null || true
        fi
    fi
    echo "--- porvik's log ---" >&2
    cat "$LOG" >&2 2>/dev/null || true
    exit 1
}

# poll WHAT COMMAND...: runs COMMAND every 50 ms until it succeeds; fails after STEP_SECONDS.
poll() {
    local what=$1 deadline=$((SECONDS + STEP_SECONDS))
    shift
    until "$@" >/dev/null; do
        ((SECONDS < deadline)) || fail "timed out waiting for $what"
        if [[ -n $app_pid ]] && ! kill -0 "$app_pid" 2>/dev/null; then
            fail "porvik ended while waiting for $what"
        fi
        sleep 0.05
    done
}

sql() { sqlite3 -cmd '.timeout 5000' "$DB" "$@"; }

# The listings: what the third one holds is compared with the batch commands' output later.
new_directory "$DB" <<'SQL'
INSERT INTO porvik VALUES ('000101', 'R12', 'Blue Heron Cafe', 'Ana Lindqvist',
    '12 Harbour Street', 'Suite 2', 'Quillmere', 'GA', '30601', 'A1', 'C7', '404-555-0101',
    '404-555-0102', '706-555-0103', 'hello@blueheron.example', 'Blue Heron Cafe', 'heron.gif',
    'menu.htm', 'Breakfast and lunch by the harbour.', 'cafe, breakfast', 'sites/000101.htm');
INSERT INTO porvik VALUES ('000102', 'H07', 'Marsh Tools', 'Ben Ortega', '4 Mill Lane', NULL,
    'Quillmere', 'GA', '30602', NULL, NULL, '404-555-0201', NULL, NULL,
    'shop@marshtools.example', NULL, 'tools.gif', NULL,
    'Hardware, garden tools and keys cut while you wait.', 'hardware, tools, keys', NULL);
INSERT INTO porvik VALUES ('000103', 'F33', 'Fennel & Rye Grocers', 'Cato Mwangi',
    '88 Station Road', NULL, 'Quillmere', 'GA', '30603', NULL, NULL, '404-555-0301', NULL, NULL,
    NULL, NULL, NULL, NULL, 'Fresh produce every morning.', 'grocer, bread', NULL);
SQL
NEW_NAME='Marsh Tools and Garden Supply'

# --- the display ---
# -displayfd: a free display number, told once the server listens. -noreset: by default the server
# resets when its last client leaves (here each xdotool call), and refuses a program that connects
# just then.
Xvfb -displayfd 3 -noreset -screen 0 1024x768x24 -nolisten tcp \
    3>"$WORK/display" >"$WORK/xvfb.log" 2>&1 &
xvfb_pid=$!
display_ready() {
    [[ -s $WORK/display ]] && return
    kill -0 "$xvfb_pid" 2>/dev/null || fail "Xvfb did not start: $(cat "$WORK/xvfb.log")"
    false
}
poll "Xvfb to name its display" display_ready
export DISPLAY=:$(head -1 "$WORK/display")

# window_titled TITLE: prints the id of the program's visible window titled exactly TITLE.
window_titled() {
    local id
    id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1) || true
    [[ -n $id ]] && echo "$id"
}
# The program's visible windows other than the editor: open menus and dialogs.
others() { xdotool search --onlyvisible --pid "$app_pid" 2>/dev/null | grep -vx "$editor" || true; }
no_others() { [[ -z $(others) ]]; }
some_other() { [[ -n $(others) ]]; }

# click X Y: a left click at a place in the editor's window (pixels from its top-left corner),
# then the pointer leaves the window so that no tip opens.
click() {
    xdotool mousemove --window "$editor" "$1" "$2" click 1 mousemove 1000 750
}

# keys KEY...: the keys pressed in the editor window, its keyboard focus given back first (with
# no window manager nothing gives it back after a menu or dialog closes).
keys() {
    timeout "$STEP_SECONDS" xdotool windowfocus --sync "$editor" || fail "no focus for the editor"
    xdotool key --delay 30 "$@"
}

# menu ALT-KEY ENTRY-KEY: opens a menu of the bar by its access key, waits for it to show, then
# chooses an entry by its access key and waits for the menu to close.
menu() {
    poll "the menus to be closed" no_others
    keys "alt+$1"
    poll "the menu of alt+$1 to open" some_other
    xdotool key "$2"
    poll "the menu of alt+$1 to close after $2" no_others
}

# --- 1. start and log in ---
cd "$WORK/run"
"$PORVIK" --database "$DB" >"$LOG" 2>&1 &
app_pid=$!
editor=none
poll "the login dialog" window_titled Login
login=$(window_titled Login)
# The empty password is the default: Return logs in.
timeout "$STEP_SECONDS" xdotool windowfocus --sync "$login" key Return ||
    fail "no focus for the login dialog"
# shellcheck disable=SC2046  # one word a window
editor_window() { editor_among $(xdotool search --onlyvisible --name '^porvik$' 2>/dev/null); }
poll "the editor window" editor_window
editor=$(editor_window)

# The client area is 552 pixels high below the menu bar; places below are the controls' places
# in the client area plus the bar's height.
height=$(xdotool getwindowgeometry --shell "$editor" | sed -n 's/^HEIGHT=//p')
bar=$((height - 552))
((bar > 0 && bar < 60)) || fail "editor window $height pixels high: no menu bar of its own?"
next_button=(512 $((bar + 11)))
previous_button=(394 $((bar + 11)))
name_box=(200 $((bar + 33)))
write_page_button=(516 $((bar + 44)))

# --- 2. to the second listing, a new NAME, Update ---
click "${next_button[@]}"
click "${name_box[@]}"
keys ctrl+a
xdotool type --delay 20 "$NEW_NAME"
keys alt+u
name_saved() { [[ $(sql "SELECT NAME FROM porvik WHERE FILENO = '000102'") == "$NEW_NAME" ]]; }
poll "the new NAME of the second listing in the table" name_saved
names=$(sql "SELECT NAME FROM porvik ORDER BY rowid" | tr '\n' '|')
[[ $names == "Blue Heron Cafe|$NEW_NAME|Fennel & Rye Grocers|" ]] ||
    fail "after Update the table holds the names $names"

# The batch commands' files for the same table, on a copy of it, in another folder.
sql ".backup '$WORK/batch/porvik.db'"
(cd "$WORK/batch" && "$PORVIK" --database porvik.db write-index &&
    "$PORVIK" --database porvik.db write-page 2) >>"$WORK/batch.log" 2>&1 ||
    fail "the batch commands failed: $(cat "$WORK/batch.log")"

# --- 3. File > Write Index ---
menu f w
poll "porvik.txt" test -f porvik.txt
cmp porvik.txt "$WORK/batch/porvik.txt" || fail "porvik.txt differs from write-index's"
lines=$(grep -c $'\r$' porvik.txt)
((lines == 3)) && [[ $(wc -l <porvik.txt) == 3 ]] || fail "porvik.txt has $lines lines, not 3"
grep -q "^T:$NEW_NAME - 000102U:" porvik.txt || fail "porvik.txt lacks the new NAME"

# --- 4. back to the second listing (the index walk ends on the last), the Write Page button ---
click "${previous_button[@]}"
click "${write_page_button[@]}"
poll "sites/000102.htm" test -f sites/000102.htm
cmp sites/000102.htm "$WORK/batch/sites/000102.htm" || fail "the page differs from write-page's"
# newsites.htm is appended to in one write, so it is complete once it is write-page's.
poll "newsites.htm to be write-page's" cmp -s newsites.htm "$WORK/batch/newsites.htm"
[[ $(ls sites) == 000102.htm ]] || fail "sites/ holds $(ls sites | tr '\n' ' ')"

# --- 5. Edit > Delete, then Edit > Undo Delete ---
row() { sql "SELECT * FROM porvik WHERE FILENO = '000102'"; }
kept=$(row)
count_is() { [[ $(sql "SELECT count(*) FROM porvik") == "$1" ]]; }
menu e d
poll "the listing count to drop to 2" count_is 2
[[ -z $(row) ]] || fail "Delete left the second listing in the table"
poll "the menus to be closed" no_others
keys alt+e
poll "the Edit menu to open" some_other
if command -v import >/dev/null; then
    sleep 0.3   # the menu painted
    import -window root "$WORK/edit-menu.png" || true
fi
xdotool key u
poll "the Edit menu to close" no_others
poll "the listing count to come back to 3" count_is 3
[[ $(row) == "$kept" ]] || fail "Undo Delete brought back \"$(row)\", not \"$kept\""
last=$(sql "SELECT FILENO FROM porvik ORDER BY rowid DESC LIMIT 1")
[[ $last == 000102 ]] || fail "the listing brought back is not at the end (last: $last)"
# It is the one shown: Write Page writes its page again, and its newsites.htm line once more.
rm sites/000102.htm
click "${write_page_button[@]}"
poll "sites/000102.htm after Undo Delete" test -f sites/000102.htm
cmp sites/000102.htm "$WORK/batch/sites/000102.htm" ||
    fail "the page after Undo Delete differs from write-page's"
cat "$WORK/batch/newsites.htm" "$WORK/batch/newsites.htm" >"$WORK/newsites-twice.htm"
poll "newsites.htm to hold write-page's line twice" cmp -s newsites.htm "$WORK/newsites-twice.htm"

# answer TITLE KEY...: the keys pressed in the program's dialog titled TITLE once it shows.
answer() {
    local title=$1 dialog
    shift
    poll "the dialog \"$title\"" window_titled "$title"
    dialog=$(window_titled "$title")
    timeout "$STEP_SECONDS" xdotool windowfocus --sync "$dialog" || fail "no focus for \"$title\""
    xdotool key --delay 30 "$@"
}
# type_into TEXT: the text typed where the focus is.
type_into() { xdotool type --delay 20 "$1"; }

# --- 6. Ctrl+L, a name typed, Enter: the editor shows that listing (its page proves it) ---
keys ctrl+l
poll "the Find in List window" window_titled 'Find in List'
list=$(window_titled 'Find in List')
timeout "$STEP_SECONDS" xdotool windowfocus --sync "$list" || fail "no focus for the list"
type_into "FENNEL"
xdotool key Return
xdotool key Escape   # the list closes; the editor keeps the listing chosen
poll "the list to close" no_others
rm -f sites/000103.htm
click "${write_page_button[@]}"
poll "sites/000103.htm after Find in List" test -f sites/000103.htm
grep -q '<title>Fennel & Rye Grocers - 000103</title>' sites/000103.htm ||
    fail "Find in List did not make the Fennel & Rye Grocers listing current"

# --- 7. File > Import of nwind's Customers through the mapping dialog, chosen by keys ---
cp "$NWIND" "$WORK/nwind.mdb"
poll "the menus to be closed" no_others
keys alt+f
poll "the File menu to open" some_other
xdotool key i
answer Import ctrl+a                 # the file dialog: its name box
type_into "$WORK/nwind.mdb"
xdotool key Return
answer Porvik Home                   # the table chooser
type_into "Customers"
xdotool key Return
# The mapping dialog opens on FILENO's drop-down; Tab goes to the next field.
answer 'Import nwind.mdb, table Customers' Home
type_into "CustomerID"
xdotool key Tab Tab
type_into "CompanyName"
xdotool key Tab
type_into "ContactName"
xdotool key alt+i
poll "the imported listings" count_is 94
answer Porvik Return                 # the report
poll "the report to close" no_others
[[ $(sql "SELECT NAME || '|' || CONTACT || '|' || CITY FROM porvik WHERE FILENO = 'ALFKI'") == \
    'Alfreds Futterkiste|Maria Anders|Berlin' ]] ||
    fail "the import through the dialog gave $(sql "SELECT * FROM porvik WHERE FILENO = 'ALFKI'")"

# --- 8. Edit > Undo Import takes exactly those listings away again ---
poll "the menus to be closed" no_others
keys alt+e
poll "the Edit menu to open" some_other
xdotool key i
answer Porvik Return
poll "the listing count to come back to 3" count_is 3
poll "the message to close" no_others
(($(sql "SELECT count(*) FROM porvik_deleted") >= 91)) || fail "Undo Import kept no deleted listings"

# --- 9. File > Exit ---
menu_exit_done() { ! kill -0 "$app_pid" 2>/dev/null; }
poll "the menus to be closed" no_others
keys alt+f
poll "the File menu to open" some_other
xdotool key x
deadline=$((SECONDS + STEP_SECONDS))
until menu_exit_done; do
    ((SECONDS < deadline)) || fail "porvik did not end after File > Exit"
    sleep 0.05
done
status=0
wait "$app_pid" || status=$?
app_pid=""
((status == 0)) || fail "porvik ended with status $status after File > Exit"

finished=1
echo "PASS: log in, move, Update, Write Index, Write Page, Delete, Undo Delete, Find in List," \
    "Import through the mapping dialog, Undo Import, Exit"
