#!/usr/bin/env bash
# End-to-end test of two operators on one database: two real porvik programs, each in its own
# window on one private Xvfb display, driven by xdotool. Both show the first listing; the first
# saves a new NAME while the second is typing another, which it then saves: its conflict dialog
# opens, and the database holds what the chosen button says (Keep Mine: the second's name; Take
# Theirs: the first's). Both then end by File > Exit.
#   two_windows.sh PATH-TO-PORVIK file|server KEEP|TAKE
# Exits 77 (skipped) when Xvfb or xdotool is missing, or for the server without a test server.
set -euo pipefail
# shellcheck source=../support/listing_table.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/listing_table.sh"
# shellcheck source=../support/display.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/display.sh"

PORVIK=${1:?usage: two_windows.sh PATH-TO-PORVIK file|server KEEP|TAKE}
PORVIK=$(cd "$(dirname "$PORVIK")" && pwd)/$(basename "$PORVIK")
STORE=${2:?file or server}
CHOICE=${3:?KEEP or TAKE}
for tool in Xvfb xdotool; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
SOCKET=${PORVIK_TEST_PGHOST:-}
if [[ $STORE == server && ( -z $SOCKET || ! -S $SOCKET/.s.PGSQL.5432 ) ]]; then
    echo "SKIP: no test server (PORVIK_TEST_PGHOST) was started"
    exit 77
fi
STEP_SECONDS=${PORVIK_E2E_STEP_SECONDS:-30}

WORK=$(mktemp -d)
mkdir -p "$WORK/run/sites" "$WORK/config" "$WORK/data" "$WORK/runtime"
chmod 700 "$WORK/runtime"
export XDG_CONFIG_HOME=$WORK/config XDG_DATA_HOME=$WORK/data XDG_RUNTIME_DIR=$WORK/runtime
export HOME=$WORK QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY QT_IM_MODULE XMODIFIERS SESSION_MANAGER DBUS_SESSION_BUS_ADDRESS
SERVER_DB=porvik_two_windows_$$
xvfb_pid="" pid_a="" pid_b="" finished=0

cleanup() {
    local pid
    for pid in $pid_a $pid_b $xvfb_pid; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    [[ $STORE == server ]] && psql -X -q -h "$SOCKET" -d postgres \
        -c "DROP DATABASE IF EXISTS $SERVER_DB WITH (FORCE)" >/dev/null 2>&1
    if [[ $finished == 1 ]]; then rm -rf "$WORK"; else echo "The test's files are kept in $WORK" >&2; fi
}
trap cleanup EXIT
trap 'exit 143' TERM INT
# A command that fails outside fail() still says where, instead of ending the run silently.
trap 'echo "FAIL: line $LINENO exited with status $?" >&2' ERR

fail() {
    echo "FAIL: $*" >&2
    [[ -n ${DISPLAY:-} ]] && command -v import >/dev/null &&
        import -window root "$WORK/failure.png" 2>/dev/null || true
    for log in "$WORK"/porvik-*.log; do echo "--- $log ---" >&2; cat "$log" >&2 || true; done
    exit 1
}
poll() {
    local what=$1 deadline=$((SECONDS + STEP_SECONDS))
    shift
    until "$@" >/dev/null 2>&1; do
        ((SECONDS < deadline)) || fail "timed out waiting for $what"
        sleep 0.05
    done
}

# The database: three listings, in a file or on the test server.
listings="INSERT INTO porvik (\"FILENO\", \"NAME\") VALUES ('000101', 'Blue Heron Cafe');
INSERT INTO porvik (\"FILENO\", \"NAME\") VALUES ('000102', 'Marsh Tools');"
if [[ $STORE == file ]]; then
    DB=$WORK/run/porvik.db
    new_directory "$DB" <<<"$listings"
    name_of_first() { sqlite3 -cmd '.timeout 5000' "$DB" "SELECT NAME FROM porvik ORDER BY rowid LIMIT 1"; }
else
    psql -X -q -h "$SOCKET" -d postgres -c "CREATE DATABASE $SERVER_DB"
    DB="postgresql:///$SERVER_DB?host=$SOCKET"
    "$PORVIK" --database "$DB" import-csv /dev/null >/dev/null 2>&1 || true  # makes the tables
    new_directory "$WORK/seed.db" <<<"$listings"
    "$PORVIK" --database "$WORK/seed.db" copy-to "$DB" >/dev/null 2>&1 || fail "no server tables"
    name_of_first() { psql -X -At -h "$SOCKET" -d "$SERVER_DB" -c 'SELECT "NAME" FROM porvik ORDER BY id LIMIT 1'; }
fi
[[ $(name_of_first) == "Blue Heron Cafe" ]] || fail "the database holds $(name_of_first)"

# --- the display and the two programs ---
Xvfb -displayfd 3 -noreset -screen 0 1400x800x24 -nolisten tcp \
    3>"$WORK/display" >"$WORK/xvfb.log" 2>&1 &
xvfb_pid=$!
poll "Xvfb to name its display" test -s "$WORK/display"
export DISPLAY=:$(head -1 "$WORK/display")

# editor_of PID: the program's editor window (561 pixels wide, titled porvik...).
# shellcheck disable=SC2046  # one word a window
editor_of() { editor_among $(xdotool search --onlyvisible --pid "$1" 2>/dev/null); }
# start NAME: starts porvik, logs in (the empty password) and prints nothing; sets pid_NAME.
start() {
    (cd "$WORK/run" && exec "$PORVIK" --database "$DB") >"$WORK/porvik-$1.log" 2>&1 &
    local pid=$! login
    eval "pid_$1=$pid"
    login_of() { xdotool search --onlyvisible --pid "$pid" --name '^Login$' 2>/dev/null | head -1 | grep .; }
    poll "the login of $1" login_of
    login=$(login_of)
    timeout "$STEP_SECONDS" xdotool windowfocus --sync "$login" key Return || fail "no focus for $1's login"
    poll "the editor window of $1" editor_of "$pid"
}
start a
start b
win_a=$(editor_of "$pid_a")
win_b=$(editor_of "$pid_b")
xdotool windowmove "$win_b" 760 42  # side by side
bar=$(($(xdotool getwindowgeometry --shell "$win_a" | sed -n 's/^HEIGHT=//p') - 552))
((bar > 0 && bar < 60)) || fail "no menu bar in the editor window"

# type_name WINDOW TEXT: a new NAME typed into the window's box; update WINDOW: Alt+U.
type_name() {
    xdotool mousemove --window "$1" 200 $((bar + 33)) click 1
    timeout "$STEP_SECONDS" xdotool windowfocus --sync "$1" || fail "no focus"
    xdotool key --delay 30 ctrl+a
    xdotool type --delay 20 "$2"
}
update() {
    timeout "$STEP_SECONDS" xdotool windowfocus --sync "$1" || fail "no focus"
    xdotool key --delay 30 alt+u
}
# dialog_of PID: a visible window of the program other than its editor.
dialog_of() { xdotool search --onlyvisible --pid "$1" 2>/dev/null | grep -vx "$2" | head -1 | grep .; }

# --- both change the NAME; A saves first, then B over what it showed ---
type_name "$win_b" "Heron Cafe of B"
type_name "$win_a" "Heron Cafe of A"
update "$win_a"
saved_by_a() { [[ $(name_of_first) == "Heron Cafe of A" ]]; }
poll "A's NAME in the database" saved_by_a
update "$win_b"
poll "B's conflict dialog" dialog_of "$pid_b" "$win_b"
dialog=$(dialog_of "$pid_b" "$win_b")
command -v import >/dev/null && import -window root "$WORK/conflict.png" 2>/dev/null || true
[[ $(name_of_first) == "Heron Cafe of A" ]] || fail "B's save went through unasked: $(name_of_first)"
timeout "$STEP_SECONDS" xdotool windowfocus --sync "$dialog" || fail "no focus for the dialog"
if [[ $CHOICE == KEEP ]]; then
    xdotool key alt+m  # Keep &Mine
    wanted="Heron Cafe of B"
else
    xdotool key alt+t  # Take &Theirs
    wanted="Heron Cafe of A"
fi
poll "the dialog to close" bash -c "! xdotool search --onlyvisible --pid $pid_b 2>/dev/null | grep -vx $win_b"
has_wanted() { [[ $(name_of_first) == "$wanted" ]]; }
poll "the database to hold \"$wanted\"" has_wanted
sleep 0.3
[[ $(name_of_first) == "$wanted" ]] || fail "the database holds $(name_of_first), not $wanted"

# --- both end by File > Exit, asking nothing ---
for w in a b; do
    pid_var=pid_$w win_var=win_$w
    timeout "$STEP_SECONDS" xdotool windowfocus --sync "${!win_var}" || fail "no focus for $w"
    xdotool key alt+f
    sleep 0.3
    xdotool key x
    ended() { ! kill -0 "${!pid_var}" 2>/dev/null; }
    poll "$w to end after File > Exit" ended
    status=0
    wait "${!pid_var}" || status=$?
    ((status == 0)) || fail "$w ended with status $status"
    eval "pid_$w="
done
finished=1
echo "PASS: two windows on a $STORE database; the conflict dialog, $CHOICE"
