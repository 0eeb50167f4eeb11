#!/usr/bin/env bash
# End-to-end test of the search service behind lighttpd: scripts/serve on a free loopback port, real
# requests with curl, the status and the exact body bytes of each answer, and a clean stop.
#
#   lighttpd_e2e.sh DRANOVEXS SERVE_SCRIPT
#
# lighttpd normalises the query string before the program sees it (%e9 -> %E9, %41 -> A, a bad
# escape such as %G1 -> %25G1), so a bad escape reaches the program only in a POST body; the
# program's own decoding is covered exactly by the unit and black-box tests.
# Exit status: 0 passed, 1 failed, 77 skipped (lighttpd or curl missing).
set -uo pipefail

program=${1:?usage: lighttpd_e2e.sh DRANOVEXS SERVE_SCRIPT}
serve=${2:?usage: lighttpd_e2e.sh DRANOVEXS SERVE_SCRIPT}
# shellcheck source=../../scripts/lib/lighttpd.sh
source "$(dirname "$serve")/lib/lighttpd.sh"

if ! porvik_lighttpd_binary >/dev/null; then
    echo "SKIP: lighttpd is not installed"
    exit 77
fi
if ! command -v curl >/dev/null; then
    echo "SKIP: curl is not installed"
    exit 77
fi

work=$(mktemp -d)
serve_pids=()
stop_serve() {
    local pid=$1 tries
    kill -TERM "$pid" 2>/dev/null
    for ((tries = 0; tries < 250; tries++)); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.02
    done
    wait "$pid" 2>/dev/null
}
finish() {
    local pid
    for pid in "${serve_pids[@]}"; do stop_serve "$pid"; done
    rm -rf "$work"
}
trap finish EXIT

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# --- the site folder: an index as the desktop program writes it, a page and the new-sites page ---
site=$work/site
mkdir -p "$site/sites" "$work/run" "$work/tmp"
{
    printf 'T:Acme Tools - 7U:sites/7.htmD:12 Main St<br>G:K:hammers</ul><p><hr><p>\r\n'
    printf 'T:Cafe Rouge - 12U:sites/12.htmD:CONTACT: Ann O'"'"'Brien<br>TEL.555-0101<br>G:'
    printf '<a href="pics/12.htm"><img align = right border=0 height=100 width=100 src="pics/12.jpg">'
    printf '</a>K:coffee</ul><p><hr><p>\r\n'
    printf 'T:Caf\xe9 Noir - 13U:sites/13.htmD:Espresso bar<br>G:K:</ul><p><hr><p>\r\n'
    for ((i = 1; i <= 60; i++)); do
        printf 'T:Filler %d - %dU:sites/%d.htmD:Filler street %d<br>G:K:</ul><p><hr><p>\r\n' \
            "$i" $((1000 + i)) $((1000 + i)) "$i"
    done
} >"$site/porvik.txt"
printf '<html>  <head><title>Acme Tools</title></head><body>\xe9</body>\r\n' >"$site/sites/7.htm"
printf '<a href="sites/7.htm">Acme Tools</a><br>\r\n' >"$site/newsites.htm"
records=63

# --- start scripts/serve on a free port, retrying when another process takes it first ---
# Sets port and serve_pid; the address file is the sign that lighttpd answers.
start_serve() {
    local folder=$1 name=$2 attempt tries
    for ((attempt = 0; attempt < 10; attempt++)); do
        port=$((20000 + RANDOM % 40000))
        porvik_port_in_use "$port" && continue
        mkdir -p "$work/run/$name"
        XDG_RUNTIME_DIR=$work/run/$name TMPDIR=$work/tmp DRANOVEXS=$program \
            "$serve" --port "$port" "$folder" >"$work/$name.out" 2>&1 &
        serve_pid=$!
        serve_pids+=("$serve_pid")
        for ((tries = 0; tries < 500; tries++)); do
            [[ -s $work/run/$name/porvik-serve-$(id -u) ]] && return 0
            kill -0 "$serve_pid" 2>/dev/null || break
            sleep 0.02
        done
        wait "$serve_pid"
        local status=$?
        [[ $status -eq 3 ]] && continue
        echo "scripts/serve did not start (status $status):"
        cat "$work/$name.out"
        return 1
    done
    echo "no free port found"
    return 1
}
start_serve "$site" main || exit 1
base_url="http://127.0.0.1:$port"
main_pid=$serve_pid

address_file=$work/run/main/porvik-serve-$(id -u)
[[ $(<"$address_file") == "$base_url/dranovex/index.htm" ]] ||
    fail "address file holds '$(<"$address_file")'"

# --- expected pages, built from the answer's format ---
page_head() {
    printf '<HTML><HEAD>\r\n<HTML><HEAD><TITLE>DRANOVEX Search Results</TITLE></HEAD>'
    printf '<body bgcolor="ffffff"><center><a href="%s/dranovex/index.htm">' "$base_url"
    printf '<img border=0 src="%s/graphics/dranovex.gif"></a></center><br>' "$base_url"
}
# block PICTURE ADDRESS TITLE DESCRIPTION
block() {
    printf '%s<b><a href="%s" TARGET="_top ">%s</b></a><br><ul>%s</ul><br><p>' "$@"
}
ending() {
    printf 'Search Completed.<br>Searched  %d records. Found  %d matches.<br></BODY></HTML>' "$@"
}
acme_block() { block '' sites/7.htm 'ACME TOOLS - 7' '12 Main St<br>'; }
rouge_block() {
    block '<a href="pics/12.htm"><img align = right border=0 height=100 width=100 src="pics/12.jpg"></a>' \
        sites/12.htm 'CAFE ROUGE - 12' "CONTACT: Ann O'Brien<br>TEL.555-0101<br>"
}
noir_block() { block '' sites/13.htm "$(printf 'CAF\xc9 NOIR - 13')" 'Espresso bar<br>'; }
expect_one() { page_head; "$1"; ending "$records" 1; }
expect_none() { page_head; ending "$records" 0; }
filler_blocks() {
    local i
    for ((i = 1; i <= $1; i++)); do
        block '' "sites/$((1000 + i)).htm" "FILLER $i - $((1000 + i))" "Filler street $i<br>"
    done
}
maximum() { printf '<p>Maximum of 50 responses delivered.<br></BODY></HTML>'; }
# The 50 filler lines, then the maximum message: no counts line.
expect_maximum() { page_head; filler_blocks 50; maximum; }
# An empty search text is in every line: the first 50 lines of the index.
expect_first_50() { page_head; acme_block; rouge_block; noir_block; filler_blocks 47; maximum; }

# request NAME METHOD TARGET BODY HEADER -> $work/NAME.body, $work/NAME.head; prints the status.
# A BODY of @FILE sends that file.
request() {
    local name=$1 method=$2 target=$3 body=$4 header=$5 args=()
    [[ $method == POST ]] && args+=(--data-binary "$body")
    [[ -n $header ]] && args+=(-H "$header")
    curl -s -g -o "$work/$name.body" -D "$work/$name.head" -w '%{http_code}' \
        "${args[@]}" "$base_url$target"
}
same_bytes() {
    local name=$1 expected=$2
    if ! cmp -s "$expected" "$work/$name.body"; then
        fail "$name: body differs from the expected bytes"
        cmp "$expected" "$work/$name.body"
        echo "  expected: $(od -An -c "$expected" | tr -s ' ' | head -c 600)"
        echo "  received: $(od -An -c "$work/$name.body" | tr -s ' ' | head -c 600)"
    fi
}

# --- search requests: each answer compared byte for byte ---
# name | method | path and query | POST body | extra request header | expected page
cases=(
    "plus_is_blank|GET|/cgi-bin/dranovexs?q=acme+tools|||expect_one acme_block"
    "escaped_blank|GET|/cgi-bin/dranovexs?q=12%20main|||expect_one acme_block"
    "no_match|GET|/cgi-bin/dranovexs?q=zzqx|||expect_none"
    "maximum_of_50|GET|/cgi-bin/dranovexs?q=filler|||expect_maximum"
    "empty_query_hits_maximum|GET|/cgi-bin/dranovexs|||expect_first_50"
    "accented_escape|GET|/cgi-bin/dranovexs?q=caf%e9+noir|||expect_one noir_block"
    "escaped_quote|GET|/cgi-bin/dranovexs?q=O%27Brien|||expect_one rouge_block"
    "host_header_not_echoed|GET|/cgi-bin/dranovexs?q=acme||Host: evil.example.com|expect_one acme_block"
    "post_body_searched_not_query|POST|/cgi-bin/dranovexs?q=zzqx|q=acme||expect_one acme_block"
    "post_without_query|POST|/cgi-bin/dranovexs|q=acme+tools||expect_one acme_block"
    "post_body_after_first_equals|POST|/cgi-bin/dranovexs?q=acme|q=zzqx&x=caf%E9||expect_none"
    "utf8_query|GET|/cgi-bin/dranovexs?q=caf%C3%A9+noir|||expect_one noir_block"
    "utf8_post_body|POST|/cgi-bin/dranovexs|q=CAF%C3%89+NOIR||expect_one noir_block"
    "bad_escape_in_query_is_escaped_by_lighttpd|GET|/cgi-bin/dranovexs?q=%G1|||expect_none"
)
for row in "${cases[@]}"; do
    IFS='|' read -r name method target body header expected <<<"$row"
    $expected >"$work/$name.expected"
    status=$(request "$name" "$method" "$target" "$body" "$header")
    [[ $status == 200 ]] || fail "$name: HTTP status $status"
    grep -qi '^Content-type: text/html' "$work/$name.head" || fail "$name: not sent as text/html"
    same_bytes "$name" "$work/$name.expected"
done

# --- the word search: the server hands the program PATH_INFO /words, by GET and by POST ---
# titles NAME: the result titles of the answer NAME, one a line.
titles() { LC_ALL=C grep -o 'TARGET="_top ">[^<]*</b>' "$work/$1.body" | LC_ALL=C sed 's/^TARGET="_top ">//; s/<\/b>$//'; }
# name | method | path and query | POST body | the titles, in order, joined by commas
word_cases=(
    "words_utf8|GET|/cgi-bin/dranovexs/words?q=caf%C3%A9||$(printf 'CAFE ROUGE - 12,CAF\xc9 NOIR - 13')"
    "words_capitals|GET|/cgi-bin/dranovexs/words?q=CAFE||$(printf 'CAFE ROUGE - 12,CAF\xc9 NOIR - 13')"
    "words_any_order|GET|/cgi-bin/dranovexs/words?q=main+acme||ACME TOOLS - 7"
    "words_post|POST|/cgi-bin/dranovexs/words|q=bar+espresso|$(printf 'CAF\xc9 NOIR - 13')"
    "words_markup_never|GET|/cgi-bin/dranovexs/words?q=hr||"
)
for row in "${word_cases[@]}"; do
    IFS='|' read -r name method target body expected <<<"$row"
    status=$(request "$name" "$method" "$target" "$body" '')
    [[ $status == 200 ]] || fail "$name: HTTP status $status"
    shown=$(titles "$name" | paste -sd, -)
    [[ $shown == "$expected" ]] || fail "$name: shown '$shown', expected '$expected'"
done
status=$(request words_paged GET '/cgi-bin/dranovexs/words?q=filler&start=51' '' '')
grep -q '<p>Searched 63 listings: 60 matched, 51 to 60 shown.</p>' "$work/words_paged.body" ||
    fail "words_paged: counts line missing"
grep -q '<a href="words?q=filler&amp;start=1">Previous 50</a>' "$work/words_paged.body" ||
    fail "words_paged: no link to the page before"
# Any other path after the program's name is the search, as before.
status=$(request words_other_path GET '/cgi-bin/dranovexs/other?q=acme' '' '')
records=63
expect_one acme_block >"$work/words_other_path.expected"
same_bytes words_other_path "$work/words_other_path.expected"

# --- failures end in the error page: a bad escape in a POST body (13), a body over 1 MiB (7) ---
script=/cgi-bin/dranovexs
{
    printf '%s\r\n' '<HTML><HEAD>' "<TITLE>Error in $script</TITLE>" '</HEAD><BODY>' \
        "<H1>Error in $script</H1>" "An internal Visual Basic error has occurred in $script." \
        '<PRE>(the failure)</PRE>' \
        '<I>Please</I> note what you were doing when this problem occurred,' \
        'so we can identify and correct it. Write down the Web page you were using,' \
        'any data you may have entered into a form or search box, and' \
        'anything else that may help us duplicate the problem. Then contact the' \
        'administrator of this service: ' '<A HREF="mailto:Quillmere">' \
        '<ADDRESS>&lt;Quillmere&gt;</ADDRESS>'
    printf '</A></BODY></HTML>'
} >"$work/error.expected"
# expect_error_page NAME NUMBER: the answer NAME is the error page of failure NUMBER. The
# description's wording is the program's own; its number is fixed.
expect_error_page() {
    local name=$1 number=$2 line pattern
    line=$(sed -n '6p' "$work/$name.body")
    pattern="^<PRE>[^<]+ \\(error #$number\\)</PRE>"$'\r$'
    [[ $line =~ $pattern ]] || fail "$name: failure line is '$line'"
    sed -i '6s/.*/<PRE>(the failure)<\/PRE>\r/' "$work/$name.body"
    same_bytes "$name" "$work/error.expected"
}
status=$(request bad_escape_post POST /cgi-bin/dranovexs 'q=%G1' '')
[[ $status == 200 ]] || fail "bad_escape_post: HTTP status $status"
expect_error_page bad_escape_post 13

# A body of exactly 1 MiB reaches the program in pieces through the pipe and is read whole: its
# last field, after a long one without escapes, is decoded (no error page); its search text, all
# of the body after the first "=", is too long to decode, so the search ends with both counts 0.
# One byte more is refused unread.
mib=$((1024 * 1024))
padding=$(head -c $((mib - 8)) /dev/zero | tr '\0' 'a')
printf 'p=%s&q=%%41' "$padding" >"$work/1mib.post"
printf 'p=%s&q=%%41a' "$padding" >"$work/over_1mib.post"
printf 'p=%s&q=%%G1' "$padding" >"$work/1mib_bad_end.post"
[[ $(stat -c %s "$work/1mib.post") == "$mib" ]] || fail "the 1 MiB body is not 1 MiB"
status=$(request body_1mib POST '/cgi-bin/dranovexs?q=acme' "@$work/1mib.post" '')
[[ $status == 200 ]] || fail "body_1mib: HTTP status $status"
records=0
expect_none >"$work/body_1mib.expected"
records=63
same_bytes body_1mib "$work/body_1mib.expected"
status=$(request body_over_1mib POST '/cgi-bin/dranovexs?q=acme' "@$work/over_1mib.post" '')
[[ $status == 200 ]] || fail "body_over_1mib: HTTP status $status"
expect_error_page body_over_1mib 7
# A bad escape at the very end of a 1 MiB body: the whole body was read and decoded.
status=$(request body_1mib_bad_end POST '/cgi-bin/dranovexs?q=acme' "@$work/1mib_bad_end.post" '')
[[ $status == 200 ]] || fail "body_1mib_bad_end: HTTP status $status"
expect_error_page body_1mib_bad_end 13

# --- the site itself is served as it is, and the plain search form stands in for a missing one ---
for file in newsites.htm sites/7.htm porvik.txt; do
    status=$(request static "GET" "/$file" '' '')
    [[ $status == 200 ]] || fail "/$file: HTTP status $status"
    same_bytes static "$site/$file"
done
status=$(request form GET /dranovex/index.htm '' '')
[[ $status == 200 ]] || fail "search form: HTTP status $status"
grep -q '<form method="GET" action="/cgi-bin/dranovexs/words" accept-charset="UTF-8">' "$work/form.body" ||
    fail "search form: no UTF-8 GET form for the word search /cgi-bin/dranovexs/words"
grep -qi '^Content-type: text/html; charset=utf-8' "$work/form.head" ||
    fail "search form: not served as UTF-8: $(grep -i '^Content-type' "$work/form.head")"
status=$(request site_page GET /sites/7.htm '' '')
grep -qi '^Content-type: text/html; charset=windows-1252' "$work/site_page.head" ||
    fail "site page: not served as Windows-1252: $(grep -i '^Content-type' "$work/site_page.head")"
grep -q '<input type="text" name="q"' "$work/form.body" || fail "search form: no text field q"
status=$(request missing GET /nothing-here.htm '' '')
[[ $status == 404 ]] || fail "a missing page gave HTTP status $status"
# Only the search program runs under /cgi-bin/: the index beside it there is neither run nor
# sent, also when asked for with a query or a path after it.
for target in /cgi-bin/porvik.txt '/cgi-bin/porvik.txt?q=acme' /cgi-bin/porvik.txt/x /cgi-bin/; do
    status=$(request cgi_bin_other GET "$target" '' '')
    [[ $status == 403 || $status == 404 ]] || fail "$target: HTTP status $status"
    grep -q 'ACME' "$work/cgi_bin_other.body" && fail "$target: the index was sent"
done

# --- a second preview: port already taken, then a folder with its own form and no index yet ---
XDG_RUNTIME_DIR=$work/run/main TMPDIR=$work/tmp DRANOVEXS=$program \
    "$serve" --port "$port" "$site" >"$work/taken.out" 2>&1
status=$?
[[ $status == 3 ]] || fail "serve on a port in use ended with status $status"
grep -q "port $port on 127.0.0.1 is already in use" "$work/taken.out" ||
    fail "serve on a port in use said: $(<"$work/taken.out")"

own=$work/own
mkdir -p "$own/dranovex"
printf '<HTML>own form</HTML>\r\n' >"$own/dranovex/index.htm"
start_serve "$own" own || exit 1
own_pid=$serve_pid
main_url=$base_url
base_url="http://127.0.0.1:$port"
status=$(request own_form GET /dranovex/index.htm '' '')
[[ $status == 200 ]] || fail "own form: HTTP status $status"
same_bytes own_form "$own/dranovex/index.htm"
# No porvik.txt: the answer is the page with both counts 0.
records=0
expect_none >"$work/no_index.expected"
status=$(request no_index GET '/cgi-bin/dranovexs?q=acme' '' '')
[[ $status == 200 ]] || fail "no_index: HTTP status $status"
same_bytes no_index "$work/no_index.expected"
# ... and the program's standard error, which this server keeps in log/breakage.log beside its
# error log, names the file and the reason on one line.
logged=0
for ((tries = 0; tries < 100 && logged == 0; tries++)); do
    logged=$(cat "$work"/tmp/porvik-serve.*/log/breakage.log 2>/dev/null |
        grep -c '^dranovexs: cannot open /.*/porvik.txt: No such file or directory$')
    ((logged)) || sleep 0.02
done
((logged)) || fail "no_index: the error log has no line for the missing index"
# An index written while the preview runs is searched at once.
head -n 1 "$site/porvik.txt" >"$own/porvik.txt"
records=1
expect_one acme_block >"$work/new_index.expected"
status=$(request new_index GET '/cgi-bin/dranovexs?q=acme' '' '')
[[ $status == 200 ]] || fail "new_index: HTTP status $status"
same_bytes new_index "$work/new_index.expected"

# --- stopping: lighttpd gone, temporary folder and address file removed ---
main_port=${main_url##*:}
for pid in "$main_pid" "$own_pid"; do stop_serve "$pid"; done
serve_pids=()
porvik_port_in_use "$main_port" && fail "lighttpd still answers on port $main_port after the stop"
porvik_port_in_use "$port" && fail "lighttpd still answers on port $port after the stop"
[[ -e $address_file ]] && fail "the address file is still there after the stop"
leftovers=$(ls -A "$work/tmp")
[[ -z $leftovers ]] || fail "temporary files left behind: $leftovers"

if ((failures)); then
    echo "$failures check(s) failed"
    exit 1
fi
echo "lighttpd end to end: all checks passed"
