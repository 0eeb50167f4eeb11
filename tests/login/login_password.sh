#!/usr/bin/env bash
# End-to-end test of the login password: `porvik set-password` stores only a hash, and the batch
# commands ask for the password first and refuse a wrong one before doing any work.
set -euo pipefail
# shellcheck source=../support/listing_table.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/listing_table.sh"

PORVIK=${1:?usage: login_password.sh PATH-TO-PORVIK}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"
export XDG_CONFIG_HOME=$WORK/config XDG_DATA_HOME=$WORK/data HOME=$WORK
CONF=$WORK/config/porvik/porvik.conf

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# run EXPECTED-EXIT INPUT ARGS...: porvik with INPUT on standard input; stderr is left in err.
run() {
    local want=$1 input=$2 got=0
    shift 2
    printf '%s' "$input" | "$PORVIK" "$@" >out 2>err || got=$?
    if [[ $want == nonzero ]]; then
        [[ $got -ne 0 ]] || fail "porvik $* exited 0, expected a failure"
    elif [[ $got -ne $want ]]; then
        fail "porvik $* exited $got, expected $want; stderr: $(cat err)"
    fi
}

new_directory dir.db <<'SQL'
INSERT INTO porvik (FILENO, NAME, CITY) VALUES ('000101', 'Blue Pizza Shop', 'Athens');
SQL

# No password configured: nothing is asked and the command runs.
run 0 "" --database dir.db write-index
grep -q "Password" err && fail "asked for a password with none configured: $(cat err)"
[[ -f porvik.txt ]] || fail "write-index wrote no porvik.txt"
rm -f porvik.txt

# Setting it: twice the same answer; the file holds the hash only.
run 0 $'Open Sesame 7\nOpen Sesame 7\n' set-password
[[ -f $CONF ]] || fail "no settings file at $CONF"
grep -q 'argon2id' "$CONF" || fail "the settings file holds no password hash: $(cat "$CONF")"
grep -q 'Sesame' "$CONF" && fail "the settings file holds the password in the clear"

# Two different answers change nothing.
run nonzero $'other\nothers\n' set-password
grep -qF "differ" err || fail "no message for two different answers: $(cat err)"

# A wrong, an empty and a missing answer are refused before any work is done.
for answer in $'open sesame 7\n' $'\n' ''; do
    run nonzero "$answer" --database dir.db write-index
    grep -qF "Password: " err || fail "no password prompt: $(cat err)"
    grep -qF "porvik: login refused" err || fail "no refusal message: $(cat err)"
    [[ -f porvik.txt ]] && fail "porvik.txt written after a refused login"
done

# The right one lets the command run.
run 0 $'Open Sesame 7\n' --database dir.db write-index
[[ -f porvik.txt ]] || fail "write-index wrote no porvik.txt after the right password"
rm -f porvik.txt

# An empty answer restores the default: no hash, nothing asked.
run 0 $'\n\n' set-password
grep -q 'argon2id' "$CONF" && fail "the hash stayed after the password was removed"
run 0 "" --database dir.db write-index
grep -q "Password" err && fail "asked for a password after it was removed: $(cat err)"

# A settings file that cannot be trusted refuses the login before any work, with the reason;
# only a missing file is the default. set-password replaces a damaged file.
refused() {
    local what=$1 reason=$2
    run 1 "" --database dir.db write-index
    [[ -f porvik.txt ]] && fail "$what: porvik.txt written"
    grep -qF "porvik: the settings file $CONF $reason; the login is refused" err ||
        fail "$what: no message naming the file and the reason: $(cat err)"
    grep -qF "Password" err && fail "$what: a password was asked for"
    rm -f porvik.txt
}
rm -rf "$WORK/config" porvik.txt
mkdir -p "$(dirname "$CONF")"
printf '\x00\xff garbage [[[\n' >"$CONF"
refused "garbage" "is not a settings file: line 1 holds a control character"
: >"$CONF"
refused "an empty file" "is empty"
rm -f "$CONF"
mkdir "$CONF"
refused "a folder in its place" "is not a regular file"
rmdir "$CONF"
printf '[login]\npasswordHash=not-a-hash\n' >"$CONF"
refused "a bad hash" "holds a password entry that is not a password hash"
run 0 $'again\nagain\n' set-password
[[ $(stat -c %a "$CONF") == 600 ]] || fail "the settings file is mode $(stat -c %a "$CONF"), not 600"
run 0 $'again\n' --database dir.db write-index
rm -f porvik.txt
# Written by the program into folders it makes: the folder is the owner's alone.
rm -rf "$WORK/config"
run 0 $'fresh\nfresh\n' set-password
[[ $(stat -c %a "$CONF") == 600 ]] || fail "a new settings file is mode $(stat -c %a "$CONF")"
[[ $(stat -c %a "$(dirname "$CONF")") == 700 ]] ||
    fail "the new settings folder is mode $(stat -c %a "$(dirname "$CONF")")"
# A file with other settings and no password entry is not porvik's: every login is refused,
# naming the line, before anything is asked; set-password replaces it.
printf '[window]\nwidth=800\n' >"$CONF"
run 1 "" --database dir.db write-index
grep -q "line 1 opens the section \[window\]" err || fail "no reason for the foreign file: $(cat err)"
grep -q "Password" err && fail "asked for a password over a foreign settings file: $(cat err)"
run 0 $'again\nagain\n' set-password
run 0 $'again\n' --database dir.db write-index

if [[ $failures -ne 0 ]]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "login password: all checks passed"
