#!/usr/bin/env bash
# The published site as a visitor and a search engine find it: a directory of a few hundred
# listings is published in each theme with the preview's address as base URL, served by
# scripts/serve, and crawled from / (every link and picture of every page fetched: no address
# fails); then robots.txt leads to sitemap.xml (well-formed for xmllint) and every address in it
# answers 200. check --links finds nothing to name, the logo is a GIF, and a page missing on
# purpose is found by both the crawl and check --links.
#
#   site_crawl.sh PORVIK DRANOVEXS SERVE_SCRIPT MAKE_DIRECTORY_LIB
# Exit status: 0 passed, 1 failed, 77 skipped (lighttpd, curl, wget, xmllint or identify missing).
set -uo pipefail
# shellcheck source=../support/checks.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/checks.sh"

porvik=${1:?usage: site_crawl.sh PORVIK DRANOVEXS SERVE_SCRIPT MAKE_DIRECTORY_LIB}
program=${2:?}
serve=${3:?}
# shellcheck source=../../bench/lib/make-directory.sh
source "${4:?}"
# shellcheck source=../../scripts/lib/lighttpd.sh
source "$(dirname "$serve")/lib/lighttpd.sh"
# shellcheck source=lib/preview_serve.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib/preview_serve.sh"
porvik_lighttpd_binary >/dev/null || { echo "SKIP: lighttpd is not installed"; exit 77; }
for tool in curl wget xmllint identify; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done

work=$(mktemp -d)
serve_pid=
stop_serve() {
    [[ -n $serve_pid ]] && kill -TERM "$serve_pid" 2>/dev/null && wait "$serve_pid"
    serve_pid=
}
finish() {
    stop_serve
    rm -rf "$work"
}
trap finish EXIT
export XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data HOME=$work
mkdir -p "$work/run" "$work/tmp"
chmod 700 "$work/run"

make_directory "$work/dir.db" 300
# Listings whose page names need escaping, one without any address, one whose WEBSITE is its
# title.
sqlite3 "$work/dir.db" "INSERT INTO porvik (FILENO, NAME, CITY) VALUES
    ('a b&c+d', 'Caf' || char(233) || ' <Ann> & \"Bo\"', 'Rome'), ('nourl', 'No Address', NULL);
    INSERT INTO porvik (FILENO, WEBSITE, URL) VALUES ('w1', 'Zed''s Place', 'zed.htm');"

# publish_and_serve THEME: publishes into a fresh site folder with the address of a free port as
# base URL, then serves it there; sets site, port, base, serve_pid.
publish_and_serve() {
    local theme=$1 attempt
    for ((attempt = 0; attempt < 10; attempt++)); do
        port=$((20000 + RANDOM % 40000))
        porvik_port_in_use "$port" && continue
        base=http://127.0.0.1:$port
        site=$work/site-$theme
        rm -rf "$site"
        mkdir -p "$site/sites"
        # The pictures the listings name are there; so is the page URL names relatively.
        sqlite3 "$work/dir.db" "SELECT GRAPHICS FROM porvik WHERE GRAPHICS IS NOT NULL" |
            while read -r picture; do
                mkdir -p "$site/sites/$(dirname "$picture")"
                printf 'GIF89a' >"$site/sites/$picture"
            done
        printf '<p>Zed</p>\r\n' >"$site/sites/zed.htm"
        "$porvik" --database "$work/dir.db" publish --site "$site" --theme "$theme" \
            --base-url "$base" </dev/null >"$work/publish.out" 2>&1 ||
            { fail "$theme: publish failed: $(cat "$work/publish.out")"; return 1; }
        serve_on_port "$port" "$site" && return 0
        [[ $serve_status -eq 3 ]] && continue
        fail "scripts/serve did not start (status $serve_status): $(cat "$work/serve.out")"
        return 1
    done
    fail "no free port found"
    return 1
}

# crawl NAME: every address reachable from / on the preview, followed to any depth; prints the
# addresses that failed, one a line, and leaves the ones fetched in $work/fetched.
crawl() {
    (cd "$work/tmp" && wget --spider -r -l inf -nv -e robots=off --no-proxy "$base/" \
        -o "$work/crawl-$1.log")
    grep -oE 'URL: ?[^ ]+' "$work/crawl-$1.log" | sed -E 's/^URL: ?//' | sort -u >"$work/fetched"
    # wget names each address that answered with an error after "broken link".
    sed -n '/^Found [0-9]* broken link/,$p' "$work/crawl-$1.log" | grep -oE 'https?://[^ ]+' || true
}

for theme in classic modern; do
    publish_and_serve "$theme" || continue
    grep -qF "Written because they were missing: nosite.htm vmain/nosite.htm dranovex/index.htm graphics/dranovex.gif" \
        "$work/publish.out" || fail "$theme: the report does not name the support files"

    broken=$(crawl "$theme")
    [[ -z $broken ]] || fail "$theme: the crawl from / found dead addresses: $broken"
    pages=$(grep -c "^$base/sites/[^/]*[.]htm$" "$work/fetched")
    ((pages >= 303)) || fail "$theme: the crawl fetched only $pages pages under /sites/"
    # The classic pages of listings without URL link to /vmain/nosite.htm; the modern ones have
    # no link then. Only search results and the menu page's line link to /nosite.htm.
    reached=(/dranovex/index.htm /graphics/dranovex.gif)
    [[ $theme == classic ]] && reached+=(/vmain/nosite.htm)
    for path in "${reached[@]}"; do
        grep -qxF "$base$path" "$work/fetched" || fail "$theme: the crawl never reached $path"
    done
    for path in /nosite.htm /vmain/nosite.htm; do
        [[ $(curl -s -o /dev/null -w '%{http_code}' "$base$path") == 200 ]] ||
            fail "$theme: $path is not served"
    done
    [[ $(identify -format '%m %w %h' "$site/graphics/dranovex.gif" 2>&1) == "GIF 208 56" ]] ||
        fail "$theme: the logo is not a GIF of 208 by 56"

    # robots.txt -> sitemap.xml -> every address.
    robots=$(curl -s -m 30 "$base/robots.txt")
    grep -qx 'Disallow: /cgi-bin/' <<<"$robots" || fail "$theme: robots.txt keeps /cgi-bin/ open"
    sitemap=$(sed -n 's/^Sitemap: //p' <<<"$robots")
    [[ $sitemap == "$base/sitemap.xml" ]] || fail "$theme: robots.txt names the sitemap '$sitemap'"
    curl -s -m 30 -o "$work/sitemap.xml" "$sitemap"
    xmllint --noout "$work/sitemap.xml" || fail "$theme: sitemap.xml is not well-formed"
    grep -oE '<loc>[^<]*</loc>' "$work/sitemap.xml" | sed -E 's|</?loc>||g; s|&amp;|\&|g' \
        >"$work/addresses"
    count=$(wc -l <"$work/addresses")
    ((count >= 305)) || fail "$theme: sitemap.xml lists $count addresses"
    sed 's|^|-o /dev/null |' "$work/addresses" |
        xargs curl -s -m 60 -w '%{http_code} %{url_effective}\n' >"$work/answers"
    [[ $(wc -l <"$work/answers") == "$count" ]] || fail "$theme: not every address was fetched"
    bad=$(grep -v '^200 ' "$work/answers")
    [[ -z $bad ]] || fail "$theme: sitemap addresses that do not answer 200: $bad"

    "$porvik" --database "$work/dir.db" check --site "$site" --links >"$work/links.out" 2>&1 ||
        fail "$theme: check --links: $(cat "$work/links.out")"

    # A page gone: the crawl and check --links both name it.
    rm "$site/sites/000007.htm"
    sleep 2  # lighttpd trusts what it learnt of a file for about a second
    broken=$(crawl "$theme-gone")
    [[ $broken == *"/sites/000007.htm"* ]] ||
        fail "$theme: the crawl missed the page taken away: $(tail -n 5 "$work/crawl-$theme-gone.log")"
    "$porvik" --database "$work/dir.db" check --site "$site" --links >"$work/links.out" 2>&1 &&
        fail "$theme: check --links passed with a page missing"
    grep -qF '"000007.htm" leads to no file' "$work/links.out" ||
        fail "$theme: check --links does not name the page: $(cat "$work/links.out")"
    stop_serve
done

finish_checks "site crawl: both themes served without a dead address"
