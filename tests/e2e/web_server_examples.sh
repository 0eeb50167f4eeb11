#!/usr/bin/env bash
# The example configurations for a real server, lighttpd and Apache, each adapted as a test or an
# installer adapts it (its marked settings set by sed to a private folder and a free port): the
# server accepts it, runs the search program in the folder that holds porvik.txt with the
# configured site address, and refuses what the preview server refuses.
#
#   web_server_examples.sh DRANOVEXS EXAMPLES_FOLDER
# Exit status: 0 passed, 1 failed, 77 skipped (lighttpd or curl missing). The Apache part is left
# out, with a note, when Apache (apache2-bin) is not installed.
set -uo pipefail
# shellcheck source=../support/checks.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/checks.sh"
# shellcheck source=../support/lighttpd_example.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/lighttpd_example.sh"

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

# The deployed layout: the pages and newsites.htm in the document root's sites/ folder, the
# index beside the program (a link to it for lighttpd, a copy for Apache, whose programs run as
# nobody) in the search folder. Apache's user must reach every file.
chmod 755 "$work"
site=$work/site
web_make_site "$site"
mv "$site/newsites.htm" "$site/sites/newsites.htm"
# What publish adds in the root: the support files, the sitemap, a further page of the modern
# list (served at /sites/ as the copied newsites.htm is).
mkdir -p "$site/vmain" "$site/dranovex" "$site/graphics"
for name in nosite.htm vmain/nosite.htm dranovex/index.htm newsites-2.htm robots.txt; do
    printf '<p>%s</p>\r\n' "$name" >"$site/$name"
done
printf 'GIF89a' >"$site/graphics/dranovex.gif"
printf '<?xml version="1.0" encoding="UTF-8"?>\n<urlset/>\n' >"$site/sitemap.xml"
search=$work/search
mkdir -p "$search" "$work/log" "$work/uploads" "$work/apache"
mv "$site/porvik.txt" "$search/porvik.txt"
ln -s "$(realpath "$program")" "$search/dranovexs"
chmod -R a+rX "$site" "$search"
address=http://search.example.org:8123

# The checks both servers must pass, once one answers at base_url.
check_server() {
    local path status
    # The search reads porvik.txt in the search folder and links back to the configured address.
    web_check_search
    grep -qF "href=\"$address/dranovex/index.htm\"" "$work/answer" ||
        fail "$1: the result page does not link to $address"
    # The pages, newsites.htm beside them; nothing else under /cgi-bin/ runs or is sent.
    for path in /sites/newsites.htm /sites/7.htm /nosite.htm /vmain/nosite.htm /dranovex/index.htm \
        /dranovex/ /graphics/dranovex.gif /sitemap.xml /robots.txt /sites/newsites-2.htm; do
        status=$(web_get "$path")
        [[ $status == 200 ]] || fail "$1: $path: HTTP status $status"
    done
    web_get /sites/newsites-2.htm >/dev/null
    grep -qF 'newsites-2.htm' "$work/answer" || fail "$1: /sites/newsites-2.htm is not the root's list page"
    web_get /sites/newsites.htm >/dev/null
    grep -qF 'Acme Tools' "$work/answer" || fail "$1: /sites/newsites.htm is not the copy in sites/"
    status=$(curl -s -o /dev/null -w '%{http_code} %{content_type}' "$base_url/graphics/dranovex.gif")
    [[ $status == "200 image/gif" ]] || fail "$1: the logo: $status"
    status=$(curl -s -o /dev/null -w '%{http_code} %{redirect_url}' "$base_url/")
    [[ $status == "302 $base_url/sites/newsites.htm" ]] || fail "$1: / answers $status"
    for path in /cgi-bin/porvik.txt /cgi-bin/ /cgi-bin/other; do
        status=$(web_get "$path")
        [[ $status == 403 ]] || fail "$1: $path: HTTP status $status, expected 403"
        grep -q 'ACME' "$work/answer" && fail "$1: $path: the index was sent"
    done
    web_check_refusals
    web_check_request_size "$2"
    web_check_search
    web_check_script_policy
}

# check_failure_logged NAME LOG PATTERN: a bad escape in a POST body is answered with the error
# page, and LOG then holds exactly one line that matches PATTERN.
check_failure_logged() {
    local status logged= tries
    status=$(web_get /cgi-bin/dranovexs --data-binary 'q=%G1')
    [[ $status == 200 ]] || fail "$1: a bad escape in a POST body: HTTP status $status"
    for ((tries = 0; tries < 100; tries++)); do
        logged=$(grep -c "$3" "$2" 2>/dev/null)
        ((logged)) && break
        sleep 0.02
    done
    [[ $logged == 1 ]] || fail "$1: $2 holds ${logged:-no} lines of the failure: $(cat "$2" 2>&1)"
}

# start_server NAME PROGRAM CONFIG LOG READY_TEXT: starts the server on the adapted configuration
# once per free port tried (adapt_NAME PORT writes it); sets port and server_pid.
start_server() {
    local name=$1 log=$2 ready=$3 attempt tries
    for ((attempt = 0; attempt < 10; attempt++)); do
        port=$((20000 + RANDOM % 40000))
        porvik_port_in_use "$port" && continue
        "adapt_$name" "$port" || return 1
        : >"$log"
        "run_$name" >"$work/log/$name.out" 2>&1 &
        server_pid=$!
        for ((tries = 0; tries < 500; tries++)); do
            grep -qs "$ready" "$log" && return 0
            kill -0 "$server_pid" 2>/dev/null || break
            sleep 0.02
        done
        kill -TERM "$server_pid" 2>/dev/null
        wait "$server_pid" 2>/dev/null
        server_pid=
        grep -qs 'Address already in use' "$log" "$work/log/$name.out" && continue
        echo "FAIL: $name did not start:"
        cat "$work/log/$name.out" "$log"
        return 1
    done
    echo "FAIL: no free port found for $name"
    return 1
}
stop_server() {
    kill -TERM "$server_pid" 2>/dev/null
    wait "$server_pid" 2>/dev/null
    server_pid=
}

# --- lighttpd: the example is a whole configuration ---
lighttpd_example=$examples/lighttpd-dranovexs.conf
for setting in var.porvik_site var.porvik_search var.porvik_address var.porvik_user server.port \
    server.bind server.errorlog server.breakagelog server.upload-dirs; do
    grep -q "^$setting = " "$lighttpd_example" || fail "the lighttpd example has no line '$setting = ...'"
done
adapt_lighttpd() {
    adapt_lighttpd_example "$lighttpd_example" "$site" "$search" "$address" "$1" "$work/log" \
        "$work/uploads" >"$work/lighttpd.conf"
    "$lighttpd" -tt -f "$work/lighttpd.conf" >"$work/log/check.log" 2>&1 && return 0
    echo "FAIL: lighttpd refuses the example configuration:"
    cat "$work/log/check.log"
    return 1
}
run_lighttpd() { exec "$lighttpd" -D -f "$work/lighttpd.conf"; }
start_server lighttpd "$work/log/error.log" 'server started' || exit 1
base_url="http://127.0.0.1:$port"
check_server lighttpd "$work/uploads"
# A failure of the search program leaves its one line in the breakage log (lighttpd puts a CGI
# program's standard error there, also when it runs as a daemon), not on lighttpd's own output.
check_failure_logged lighttpd "$work/log/breakage.log" '^dranovexs: error page: .* [(]error #13[)]$'
stop_server

# --- Apache: the example is a site, included by a small main configuration ---
apache=$(command -v apache2 || echo /usr/sbin/apache2)
modules=/usr/lib/apache2/modules
if [[ -x $apache && -d $modules ]]; then
    apache_example=$examples/apache-dranovexs.conf
    for setting in porvik_site porvik_search porvik_address porvik_port; do
        grep -q "^Define $setting " "$apache_example" || fail "the Apache example has no line 'Define $setting ...'"
    done
    rm -f "$search/dranovexs"
    cp "$program" "$search/dranovexs"
    chmod 755 "$search/dranovexs"
    adapt_apache() {
        local a=$work/apache module
        {
            printf '%s\n' "ServerRoot \"$a\"" "PidFile \"$a/httpd.pid\"" "Mutex file:$a" \
                "ErrorLog \"$a/error.log\"" "LogLevel notice" "TypesConfig /dev/null" \
                "User nobody" "Group nogroup" "ScriptSock \"$a/cgid.sock\"" \
                "Listen 127.0.0.1:$1" "ServerName 127.0.0.1"
            for module in mpm_event authz_core alias mime env cgid reqtimeout dir headers rewrite; do
                printf 'LoadModule %s_module %s/mod_%s.so\n' "$module" "$modules" "$module"
            done
            # What Debian's mime.types gives every site; then the site, once its modules are in.
            printf '%s\n' "AddType image/gif .gif" "Include \"$a/site.conf\""
        } >"$a/httpd.conf"
        sed -e "s|^Define porvik_site .*|Define porvik_site $site|" \
            -e "s|^Define porvik_search .*|Define porvik_search $search|" \
            -e "s|^Define porvik_address .*|Define porvik_address $address|" \
            -e "s|^Define porvik_port .*|Define porvik_port $1|" \
            "$apache_example" >"$a/site.conf"
        "$apache" -f "$a/httpd.conf" -t >"$work/log/apache-check.log" 2>&1 && return 0
        echo "FAIL: Apache refuses the example configuration:"
        cat "$work/log/apache-check.log"
        return 1
    }
    run_apache() { exec "$apache" -f "$work/apache/httpd.conf" -DFOREGROUND; }
    start_server apache "$work/apache/error.log" 'resuming normal operations' || exit 1
    base_url="http://127.0.0.1:$port"
    # Apache keeps no refused body: the folder to watch is empty.
    mkdir -p "$work/apache-uploads"
    check_server apache "$work/apache-uploads"
    # Apache writes a CGI program's standard error to its error log, a line each.
    check_failure_logged apache "$work/apache/error.log" '^dranovexs: error page: .* [(]error #13[)]$'
    # TRACE is refused instead of echoing the request; only GET, POST and HEAD reach the program.
    status=$(web_get /sites/7.htm -X TRACE -H 'X-Echo: <script>x</script>')
    [[ $status == 405 ]] || fail "apache: TRACE: HTTP status $status, expected 405"
    grep -q 'X-Echo' "$work/answer" && fail "apache: TRACE echoed the request"
    for method in PUT DELETE OPTIONS PATCH PROPFIND; do
        status=$(web_get '/cgi-bin/dranovexs?q=acme' -X "$method" --data-binary 'q=acme')
        [[ $status == 403 ]] || fail "apache: $method to the program: HTTP status $status, expected 403"
        grep -q 'ACME' "$work/answer" && fail "apache: $method reached the program"
    done
    # Apache hands the program a body sent with GET (lighttpd refuses it with 400): the program
    # reads it, so the answer comes whole instead of a dropped connection.
    head -c $((512 * 1024)) /dev/zero | tr '\0' a >"$work/get-body"
    status=$(web_get '/cgi-bin/dranovexs?q=acme' -X GET --data-binary "@$work/get-body")
    [[ $status == 200 ]] || fail "apache: GET with a body: HTTP status $status"
    grep -q 'ACME TOOLS - 7' "$work/answer" || fail "apache: GET with a body: no result for acme"
    status=$(curl -s -I -m 30 -o /dev/null -w '%{http_code}' "$base_url/cgi-bin/dranovexs?q=acme")
    [[ $status == 200 ]] || fail "apache: HEAD to the program: HTTP status $status"
    stop_server
else
    echo "note: Apache is not installed (apache2-bin); its example was not run"
fi

finish_checks "web-server examples: all checks passed"
