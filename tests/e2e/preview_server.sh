#!/usr/bin/env bash
# The preview server under attack and in use: scripts/serve refuses the mailing list, database,
# dot and temporary files however the path is spelled, refuses an oversized body before storing
# it, lets idle half-requests go, and still answers a search afterwards; / leads to the list of
# new pages, whose links open the pages; TERM stops it cleanly, and KILL leaves no server behind.
#
#   preview_server.sh DRANOVEXS SERVE_SCRIPT
# Exit status: 0 passed, 1 failed, 77 skipped (lighttpd or curl missing).
set -uo pipefail
# shellcheck source=../support/checks.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/checks.sh"

program=${1:?usage: preview_server.sh DRANOVEXS SERVE_SCRIPT}
serve=${2:?usage: preview_server.sh DRANOVEXS SERVE_SCRIPT}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=../../scripts/lib/lighttpd.sh
source "$(dirname "$serve")/lib/lighttpd.sh"
# shellcheck source=lib/web_checks.sh
source "$here/lib/web_checks.sh"
# shellcheck source=lib/preview_serve.sh
source "$here/lib/preview_serve.sh"
porvik_lighttpd_binary >/dev/null || { echo "SKIP: lighttpd is not installed"; exit 77; }
command -v curl >/dev/null || { echo "SKIP: curl is not installed"; exit 77; }

work=$(mktemp -d)
serve_pid=
finish() {
    [[ -n $serve_pid ]] && kill -TERM "$serve_pid" 2>/dev/null && wait "$serve_pid"
    rm -rf "$work"
}
trap finish EXIT

site=$work/site
web_make_site "$site"
mkdir -p "$work/run" "$work/tmp"
chmod 700 "$work/run"

# Starts scripts/serve on a free port; ready once its first line is out. Sets port, serve_pid.
start_serve() {
    local attempt
    for ((attempt = 0; attempt < 10; attempt++)); do
        port=$((20000 + RANDOM % 40000))
        porvik_port_in_use "$port" && continue
        serve_on_port "$port" "$site" && return 0
        [[ $serve_status -eq 3 ]] && continue
        echo "scripts/serve did not start (status $serve_status):"
        cat "$work/serve.out"
        return 1
    done
    echo "no free port found"
    return 1
}
start_serve || exit 1
base_url="http://127.0.0.1:$port"
[[ $(head -n 1 "$work/serve.out") == "Serving $site at $base_url/" ]] ||
    fail "first line: $(head -n 1 "$work/serve.out")"

# --- the start page and the list of new pages, whose relative links open the pages ---
location=$(curl -s -o /dev/null -w '%{http_code} %{redirect_url}' "$base_url/")
[[ $location == "302 $base_url/sites/newsites.htm" ]] || fail "/ answers '$location'"
status=$(web_get /sites/newsites.htm)
[[ $status == 200 ]] || fail "/sites/newsites.htm: HTTP status $status"
cmp -s "$work/answer" "$site/newsites.htm" || fail "/sites/newsites.htm is not newsites.htm"
status=$(web_get /sites/7.htm)
[[ $status == 200 ]] || fail "/sites/7.htm, the link of newsites.htm: HTTP status $status"
cmp -s "$work/answer" "$site/sites/7.htm" || fail "/sites/7.htm is not the page"
web_check_search

# --- the attacks, then a search that still answers ---
web_check_refusals
web_check_script_policy
uploads=$(echo "$work"/tmp/porvik-serve.*/tmp)
[[ -d $uploads ]] || fail "no upload folder of the preview in $work/tmp"
web_check_request_size "$uploads"
web_check_idle_clients "$port" 350
web_check_search
# The program's own answers stay in place: a body the program refuses is its error page.
status=$(web_get '/cgi-bin/dranovexs' --data-binary 'q=%G1')
[[ $status == 200 ]] || fail "a bad escape: HTTP status $status"
grep -q 'error #13' "$work/answer" || fail "a bad escape did not give the program's error page"

# --- TERM: the server and its files are gone, the status is 0 ---
kill -TERM "$serve_pid"
wait "$serve_pid"
status=$?
serve_pid=
[[ $status == 0 ]] || fail "scripts/serve ended with status $status after TERM"
porvik_port_in_use "$port" && fail "lighttpd still answers on port $port after TERM"
leftovers=$(find "$work/tmp" "$work/run" -mindepth 1)
[[ -z $leftovers ]] || fail "left behind after TERM: $leftovers"

# --- KILL: the server goes with the script, so no orphan keeps the port ---
if start_serve; then
    kill -KILL "$serve_pid"
    wait "$serve_pid" 2>/dev/null
    serve_pid=
    for ((tries = 0; tries < 250; tries++)); do
        porvik_port_in_use "$port" || break
        sleep 0.02
    done
    porvik_port_in_use "$port" && fail "lighttpd still answers on port $port after the script was killed"
else
    fail "scripts/serve did not start a second time"
fi

finish_checks "preview server: all checks passed"
