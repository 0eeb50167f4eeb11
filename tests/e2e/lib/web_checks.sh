# Checks shared by the tests of the preview server and of the example web-server configuration:
# a site folder with files that must never be sent, the refusals however the path is spelled,
# and the limits on request size and idle connections.
# shellcheck shell=bash
#
# The caller defines fail MESSAGE... and sets work (a private folder); base_url is set by the
# caller once the server answers.

# web_make_site FOLDER: pages, newsites.htm and porvik.txt as the desktop program writes them,
# and beside them the files the server refuses, each holding the word SECRET.
web_make_site() {
    local site=$1
    mkdir -p "$site/sites" "$site/.hidden"
    printf 'T:Acme Tools - 7U:sites/7.htmD:12 Main St<br>G:K:hammers</ul><p><hr><p>\r\n' \
        >"$site/porvik.txt"
    printf '<a href="7.htm">Acme Tools - 7<br>\r\n' >"$site/newsites.htm"
    printf '<html>  <head><title>Acme Tools - 7</title></head>\r\n' >"$site/sites/7.htm"
    local name
    for name in email.txt s.db s.db-journal s.db-wal porvik.db-shm .porvik.txt.tmp-99999-0-0 \
        sites/.7.htm.tmp-4242-1-0 .hidden/page.htm sites/email.txt; do
        printf 'SECRET %s\n' "$name" >"$site/$name"
    done
}

# The paths of refused files, spelled in the ways a visitor might.
web_refused_paths=(
    /email.txt /%65mail.txt /./email.txt //email.txt /sites/../email.txt /sites/%2e%2e/email.txt
    /EMAIL.TXT /email%2Etxt /email.txt/ /email.txt/x '/email.txt?x=1' /sites/email.txt
    /s.db /s%2Edb /s.db-journal /s.db-wal /porvik.db-shm
    /.porvik.txt.tmp-99999-0-0 /%2Eporvik.txt.tmp-99999-0-0 /sites/.7.htm.tmp-4242-1-0
    /.hidden/page.htm /.hidden/ /sites/./.7.htm.tmp-4242-1-0
)

# web_get PATH [CURL ARGS...]: the status; the body in $work/answer.
web_get() {
    local path=$1
    shift
    curl -s -g --path-as-is -m 30 -o "$work/answer" -w '%{http_code}' "$@" "$base_url$path"
}

# Every refused path gets 403 and none of the refused files' text.
web_check_refusals() {
    local path status
    for path in "${web_refused_paths[@]}"; do
        status=$(web_get "$path")
        [[ $status == 403 ]] || fail "$path: HTTP status $status, expected 403"
        grep -q SECRET "$work/answer" && fail "$path: a refused file was sent"
    done
}

# web_check_search: a search for acme answers with the listing.
web_check_search() {
    local status
    status=$(web_get '/cgi-bin/dranovexs?q=acme')
    [[ $status == 200 ]] || fail "search: HTTP status $status"
    grep -q 'ACME TOOLS - 7' "$work/answer" || fail "search: no result for acme"
}

# web_check_request_size UPLOAD_FOLDER: a body declared and sent far above the limit is refused
# with 413 before lighttpd stores it; a 1 MiB body still reaches the program, one just above
# the limit of 1088 KiB does not.
web_check_request_size() {
    local uploads=$1 status stored
    status=$(head -c $((64 * 1024 * 1024)) /dev/zero |
        curl -s -m 60 -o /dev/null -w '%{http_code}' -H 'Content-Length: 1000000000000' \
            --data-binary @- "$base_url/cgi-bin/dranovexs?q=acme")
    [[ $status == 413 ]] || fail "a body of 10^12 declared bytes: HTTP status $status, expected 413"
    status=$(head -c $((64 * 1024 * 1024)) /dev/zero |
        curl -s -m 60 -o /dev/null -w '%{http_code}' -H 'Transfer-Encoding: chunked' \
            --data-binary @- "$base_url/cgi-bin/dranovexs?q=acme")
    [[ $status == 413 ]] || fail "a chunked body of 64 MiB: HTTP status $status, expected 413"
    stored=$(du -sk "$uploads" | cut -f1)
    ((stored < 1024)) || fail "lighttpd stored $stored KiB of refused bodies in $uploads"

    printf 'q=acme&p=' >"$work/body"
    head -c $((1024 * 1024 - 9)) /dev/zero | tr '\0' a >>"$work/body"
    status=$(web_get '/cgi-bin/dranovexs' --data-binary "@$work/body")
    [[ $status == 200 ]] || fail "a 1 MiB body: HTTP status $status"
    grep -q 'DRANOVEX Search Results' "$work/answer" || fail "a 1 MiB body did not reach the program"
    head -c $((1088 * 1024 + 1)) /dev/zero | tr '\0' a >"$work/body"
    status=$(web_get '/cgi-bin/dranovexs' --data-binary "@$work/body")
    [[ $status == 413 ]] || fail "a body of 1088 KiB + 1: HTTP status $status, expected 413"
}

# web_check_script_policy: the site's pages, its start page and a search result each come with
# the policy that runs no script in them and with nosniff.
web_check_script_policy() {
    local path headers
    for path in /sites/newsites.htm /sites/7.htm '/cgi-bin/dranovexs?q=acme'; do
        headers=$(curl -s -g -m 30 -D - -o /dev/null "$base_url$path" | tr -d '\r')
        grep -qixF "content-security-policy: script-src 'none'; object-src 'none'; base-uri 'none'; form-action 'self'" <<<"$headers" ||
            fail "$path: no script policy among the headers: $headers"
        grep -qixF 'x-content-type-options: nosniff' <<<"$headers" ||
            fail "$path: no nosniff among the headers: $headers"
    done
}

# web_check_idle_clients PORT COUNT: COUNT connections that each send half a request header
# and then nothing hold no connection for long: a search started after them answers within
# 30 seconds (the idle limit is a few seconds; lighttpd's default would hold them 60).
web_check_idle_clients() {
    local port=$1 count=$2 i fds=() fd status started
    if (($(ulimit -n) < count + 64)) && ! ulimit -n $((count + 64)) 2>/dev/null; then
        echo "note: only $(ulimit -n) open files allowed; the check of $count idle clients is left out"
        return 0
    fi
    for ((i = 0; i < count; i++)); do
        exec {fd}<>"/dev/tcp/127.0.0.1/$port" || break
        printf 'GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Half: ' >&"$fd"
        fds+=("$fd")
    done
    ((${#fds[@]} == count)) || fail "only ${#fds[@]} of $count idle connections were opened"
    started=$SECONDS
    status=$(web_get '/cgi-bin/dranovexs?q=acme')
    [[ $status == 200 ]] || fail "a search behind $count idle connections: HTTP status $status" \
        "after $((SECONDS - started)) s"
    for fd in "${fds[@]}"; do exec {fd}>&-; done
}
