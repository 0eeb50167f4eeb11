#!/usr/bin/env bash
# The example lighttpd configuration for a real server, adapted as a test or an installer adapts
# it (its marked settings set by sed to a private folder and a free port): lighttpd accepts it,
# runs the search program in the folder that holds porvik.txt with the configured site address,
# and refuses what the preview server refuses.
#
#   web_server_examples.sh DRANOVEXS EXAMPLES_FOLDER
# Exit status: 0 passed, 1 failed, 77 skipped (lighttpd or curl missing).
set -uo pipefail

program=${1:?usage: web_server_examples.sh DRANOVEXS EXAMPLES_FOLDER}
examples=${2:?usage: web_server_examples.sh DRANOVEXS EXAMPLES_FOLDER}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=../../scripts/lib/lighttpd.sh
source "$here/../../scripts/lib/lighttpd.sh"
# shellcheck source=lib/web_checks.sh
source "$here/lib/web_checks.sh"
lighttpd=$(porvik_lighttpd_binary) || { echo "SKIP: lighttpd is not installed"; exit 77; }
command -v curl >/dev/null || { echo "SKIP: curl is not installed"; exit 77; }

work=$(mktemp -d)
server_pid=
finish() {
    if [[ -n $server_pid ]]; then
        kill -TERM "$server_pid" 2>/dev/null
        wait "$server_pid" 2>/dev/null
    fi
    rm -rf "$work"
}
trap finish EXIT
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# The deployed layout: the pages and newsites.htm in the document root's sites/ folder, the
# index beside a link to the program in the search folder.
site=$work/site
web_make_site "$site"
mv "$site/newsites.htm" "$site/sites/newsites.htm"
search=$work/search
mkdir -p "$search" "$work/log" "$work/uploads"
mv "$site/porvik.txt" "$search/porvik.txt"
ln -s "$(realpath "$program")" "$search/dranovexs"
address=http://search.example.org:8123

# adapt PORT: the example with its marked settings replaced, as lighttpd.conf.
adapt() {
    sed -e "s|^var.porvik_site = .*|var.porvik_site = \"$site\"|" \
        -e "s|^var.porvik_search = .*|var.porvik_search = \"$search\"|" \
        -e "s|^var.porvik_address = .*|var.porvik_address = \"$address\"|" \
        -e "s|^var.porvik_user = .*|var.porvik_user = \"\"|" \
        -e "s|^server.port = .*|server.port = $1|" \
        -e "s|^server.bind = .*|server.bind = \"127.0.0.1\"|" \
        -e "s|^server.errorlog = .*|server.errorlog = \"$work/log/error.log\"|" \
        -e "s|^server.upload-dirs = .*|server.upload-dirs = ( \"$work/uploads\" )|" \
        "$examples/lighttpd-dranovexs.conf" >"$work/lighttpd.conf"
}
for setting in var.porvik_site var.porvik_search var.porvik_address var.porvik_user server.port \
    server.bind server.errorlog server.upload-dirs; do
    grep -q "^$setting = " "$examples/lighttpd-dranovexs.conf" ||
        fail "the example has no line '$setting = ...' to adapt"
done

# Started on a free port; ready once lighttpd logs that it holds the port.
for ((attempt = 0; attempt < 10; attempt++)); do
    port=$((20000 + RANDOM % 40000))
    porvik_port_in_use "$port" && continue
    adapt "$port"
    if ! "$lighttpd" -tt -f "$work/lighttpd.conf" >"$work/log/check.log" 2>&1; then
        echo "FAIL: lighttpd refuses the example configuration:"
        cat "$work/log/check.log"
        exit 1
    fi
    : >"$work/log/error.log"
    "$lighttpd" -D -f "$work/lighttpd.conf" >"$work/log/stdout.log" 2>&1 &
    server_pid=$!
    for ((tries = 0; tries < 250; tries++)); do
        grep -qs 'server started' "$work/log/error.log" && break 2
        kill -0 "$server_pid" 2>/dev/null || break
        sleep 0.02
    done
    wait "$server_pid" 2>/dev/null
    server_pid=
    grep -qs 'Address already in use' "$work/log/error.log" "$work/log/stdout.log" && continue
    echo "FAIL: lighttpd did not start:"
    cat "$work/log/stdout.log" "$work/log/error.log"
    exit 1
done
[[ -n $server_pid ]] || { echo "FAIL: no free port found"; exit 1; }
base_url="http://127.0.0.1:$port"

# The search reads porvik.txt in the search folder and links back to the configured address.
web_check_search
grep -qF "href=\"$address/dranovex/index.htm\"" "$work/answer" ||
    fail "the result page does not link to $address"
# The pages, newsites.htm beside them; nothing else under /cgi-bin/ runs or is sent.
for path in /sites/newsites.htm /sites/7.htm; do
    status=$(web_get "$path")
    [[ $status == 200 ]] || fail "$path: HTTP status $status"
done
for path in /cgi-bin/porvik.txt /cgi-bin/ /cgi-bin/other; do
    status=$(web_get "$path")
    [[ $status == 403 ]] || fail "$path: HTTP status $status, expected 403"
    grep -q 'ACME' "$work/answer" && fail "$path: the index was sent"
done
web_check_refusals
web_check_request_size "$work/uploads"
web_check_search

if ((failures)); then
    echo "$failures check(s) failed"
    exit 1
fi
echo "web-server examples: all checks passed"
