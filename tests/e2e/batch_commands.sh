#!/usr/bin/env bash
# End-to-end test of porvik's batch commands: the real program against a database filled with
# sqlite3, checking exit codes, messages on standard error and every byte of the files written.
set -euo pipefail
# shellcheck source=../support/checks.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/checks.sh"
# shellcheck source=../support/listing_table.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/listing_table.sh"

PORVIK=${1:?usage: batch_commands.sh PATH-TO-PORVIK}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"
# No settings of the person running the tests: no login password, no default database.
export XDG_CONFIG_HOME=$WORK/config XDG_DATA_HOME=$WORK/data HOME=$WORK
export QT_QPA_PLATFORM=offscreen


# run EXPECTED-EXIT ARGS...: runs porvik on the test database; its standard error is left in
# the file err.
run() {
    local want=$1 got=0
    shift
    "$PORVIK" --database "$WORK/dir.db" "$@" </dev/null >out 2>err || got=$?
    if [[ $want == nonzero ]]; then
        [[ $got -ne 0 ]] || fail "porvik $* exited 0, expected a failure"
    elif [[ $got -ne $want ]]; then
        fail "porvik $* exited $got, expected $want; stderr: $(cat err)"
    fi
}

# same_bytes FILE EXPECTED-TEXT: the file holds exactly those bytes. The text is a printf format
# (\r, \n, \xHH); a backslash at the end of a line joins it to the next, as in the shell.
same_bytes() {
    local file=$1 format=${2//$'\\\n'/}
    printf "$format" >expected
    if ! cmp -s expected "$file"; then
        fail "$file differs from the expected bytes"
        diff <(od -c expected) <(od -c "$file") | head -20 >&2 || true
    fi
}

err_has() {
    grep -qF -- "$1" err || fail "stderr lacks \"$1\": $(cat err)"
}

err_is() {
    [[ "$(cat err)" == "$1" ]] || fail "stderr is \"$(cat err)\", expected \"$1\""
}

new_directory dir.db <<'SQL'
INSERT INTO porvik (FILENO, NATLORGCOD, NAME, CONTACT, ADDRESS1, CITY, STATE, ZIP, DP, DAYNO,
    NIGHTNO, EMAIL, GRAPHICS, GRAP_LINK, Description, Keywords, URL)
VALUES ('000101', 'R12', 'Blue Pizza Shop', 'Ann Lee', '12 Main St', 'Athens', 'GA', '30601',
    'X', '706-555-0101', '', 'ann@bluepizza.example', 'logo.gif', 'http://bluepizza.example/',
    'Pizza by the slice.' || char(13, 10) || 'Open late.', 'pizza,' || char(9) || 'slice',
    'http://bluepizza.example/');
INSERT INTO porvik (NAME, CITY) VALUES ('Nameless', 'Macon');
INSERT INTO porvik (FILENO, NAME, CITY, EMAIL, WEBSITE, GRAPHICS)
VALUES ('000103', 'Cafe', 'Zürich', 'info@cafe.example', 'www.cafe.example', '2.gif');
SQL

# --- write-index: one line per listing, nothing on standard error (it is no terminal) --------
run 0 write-index
err_is ""
same_bytes porvik.txt "T:Blue Pizza Shop - 000101U:http://bluepizza.example/D:CONTACT: Ann Lee<br>\
12 Main St<br>Athens  GA  30601<br>TEL.706-555-0101<br>Pizza by the slice.  Open late.<br>\
G:<a href=\"http://bluepizza.example/\"><img align = right border=0 height=100 width=100 \
src=\"logo.gif\"></a>K:pizza, slice</ul><p><hr><p>\r\n\
T:NamelessU:../nosite.htmD:Macon  G:K:</ul><p><hr><p>\r\n\
T:www.cafe.example - 000103U:../nosite.htmD:Z\xfcrich  G:K:</ul><p><hr><p>\r\n"

# --- write-page without the sites folder: refused, naming the file, nothing written ----------
run nonzero write-page 1
err_has "porvik: "
err_has "sites/000101.htm"
[[ ! -e newsites.htm ]] || fail "newsites.htm was written although the page failed"

mkdir sites
PAGE='<!DOCTYPE HTML PUBLIC "-//IETF//DTD HTML//EN"><html>  <head> <meta name = "GENERATOR" \
content="SearchPorvik 1.0"> <title>Blue Pizza Shop - 000101</title> <meta name = description \
content = "CONTACT: Ann Lee 12 Main St Athens GA 30601 TEL.706-555-0101 \
EMAILann@bluepizza.example Pizza by the slice.  Open late. "><meta name = keywords content = \
"pizza, slice" > </head>  <body bgcolor="ffffff"><b><a target="_top" \
href="http://bluepizza.example/">Blue Pizza Shop - 000101</a></b><br><ul><a target="_top" \
href="http://bluepizza.example/"><img align=right height=100 width=100 src="logo.gif"></a><br>\
CONTACT: Ann Lee<br>12 Main St<br>Athens  GA  30601<br>TEL.706-555-0101<br>\
EMAILann@bluepizza.example<br>Pizza by the slice.  Open late.<br></ul><p>\r\n'
ENTRY='<a href="000101.htm">Blue Pizza Shop - 000101<br>\r\n'

# --- write-page: the page and one newsites.htm line; a second run adds a second line --------
run 0 write-page 1
err_is ""
same_bytes sites/000101.htm "$PAGE"
same_bytes newsites.htm "$ENTRY"
run 0 write-page 1
same_bytes sites/000101.htm "$PAGE"
same_bytes newsites.htm "$ENTRY$ENTRY"

# --- refusals: no file number, positions outside the table, bad POS ------------------------
run nonzero write-page 2
err_is "No File Number"
for pos in 0 4 -2 123456789012345678901234567890; do
    run nonzero write-page "$pos"
    err_has "There is no listing at position $pos; the table holds 3 listings."
done
run 2 write-menu-page 2.5
err_has "POS must be a whole number"
run 2 write-page
# A usage error is its message and a pointer to --help, not the whole help.
err_is 'porvik: write-page needs POS, the position of the listing (1 for the first)
Run "porvik --help" for the commands and their options.'
[[ ! -s out ]] || fail "a usage error wrote to standard output: $(cat out)"
run 2 write-index extra
run 2 publish-everything
err_has "unknown command"
[[ "$(ls sites)" == "000101.htm" ]] || fail "sites holds more than the one page: $(ls sites)"
same_bytes newsites.htm "$ENTRY$ENTRY"

# --- write-menu-page: the menu template and its own newsites.htm entry ---------------------
run 0 write-menu-page 3
same_bytes sites/000103.htm '<html>  <head> <meta name="GENERATOR" content="SearchPorvik 1.0"> \
<title>www.cafe.example - 000103</title> <meta name="DESCRIPTION" value="Z\xfcrich  "><meta \
name="KEYWORDS" value="" > </head>  <body bgcolor="ffffff"><b><a target="_top" \
href="../nosite.htm">www.cafe.example - 000103</a></b><br><ul><br>Z\xfcrich  </ul><p>\r\n'
same_bytes newsites.htm "$ENTRY$ENTRY"'<b><a target="_top" href="../nosite.htm">www.cafe.example - 000103</a></b><br><ul></ul>\r\n'

# --- export-email: the present addresses, in order; a second run gives the same file -------
run 0 export-email
err_is ""
same_bytes email.txt 'ann@bluepizza.example\r\ninfo@cafe.example\r\n'
run 0 export-email
same_bytes email.txt 'ann@bluepizza.example\r\ninfo@cafe.example\r\n'

# --- a database that cannot be opened ------------------------------------------------------
"$PORVIK" --database "$WORK/none.db" write-index </dev/null >out 2>err && fail "missing database accepted"
err_has "none.db"
[[ ! -e none.db ]] || fail "a missing database was created"
echo "not a database" >bad.db
"$PORVIK" --database "$WORK/bad.db" export-email </dev/null >out 2>err && fail "bad database accepted"
err_has "porvik: "
err_has "bad.db"

# --- help ----------------------------------------------------------------------------------
"$PORVIK" --help >out 2>err || fail "--help failed"
grep -qF "Usage: porvik [--database FILE] [COMMAND]" out || fail "--help shows no usage"

finish_checks "all batch command checks passed"
