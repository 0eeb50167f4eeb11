#!/usr/bin/env bash
# The Debian packages end to end: scripts/package packs the programs of the build folder, lintian
# finds no error, every file is in its place, and the programs unpacked into a temporary folder
# run from there: porvik's batch commands and start without display, dranovexs answering through
# lighttpd under the packaged example configuration, and the menu entry and metainfo validate.
# `cmake --install` into a prefix is checked too.
set -euo pipefail
# shellcheck source=../support/checks.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/checks.sh"
# shellcheck source=../support/listing_table.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/listing_table.sh"
# shellcheck source=../support/display.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/display.sh"
# shellcheck source=../support/lighttpd_example.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/lighttpd_example.sh"

SOURCE=${1:?usage: package_test.sh SOURCE_DIR BUILD_DIR VERSION MULTIARCH}
BUILD=${2:?}
VERSION=${3:?}
MULTIARCH=${4:?}
WORK=$(mktemp -d)
lighttpd_pid=
cleanup() {
    if [[ -n $lighttpd_pid ]]; then
        kill "$lighttpd_pid" 2>/dev/null || true
        wait "$lighttpd_pid" 2>/dev/null || true
    fi
    rm -rf "$WORK"
}
trap cleanup EXIT
export HOME=$WORK XDG_DATA_HOME=$WORK/data XDG_CONFIG_HOME=$WORK/config
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM

step() { echo "--- $*"; }

for tool in lintian dpkg-deb desktop-file-validate appstreamcli lighttpd curl sqlite3; do
    command -v "$tool" >/dev/null || [[ -x /usr/sbin/$tool ]] || {
        echo "FAIL: $tool is not installed (scripts/install-deps installs it)" >&2
        exit 1
    }
done

# --- the packages ---
step "scripts/package --build $BUILD"
"$SOURCE/scripts/package" --build "$BUILD" --output "$WORK/dist" >"$WORK/package.out"
arch=$(dpkg --print-architecture)
desktop_deb=$WORK/dist/porvik_${VERSION}-1_${arch}.deb
search_deb=$WORK/dist/porvik-search_${VERSION}-1_${arch}.deb
for deb in "$desktop_deb" "$search_deb"; do
    [[ -f $deb ]] || {
        echo "FAIL: no $(basename "$deb"); scripts/package wrote: $(cat "$WORK/package.out")" >&2
        exit 1
    }
done

step "lintian"
for deb in "$desktop_deb" "$search_deb"; do
    if ! lintian --fail-on error --display-level '>=warning' "$deb" >"$WORK/lintian.out" 2>&1; then
        fail "lintian reports errors on $(basename "$deb"):"
        cat "$WORK/lintian.out" >&2
    fi
    grep -v 'running with root privileges' "$WORK/lintian.out" || true
done

step "control fields"
field() { dpkg-deb -f "$1" "$2"; }
[[ $(field "$desktop_deb" Package) == porvik ]] || fail "porvik's package name"
[[ $(field "$search_deb" Package) == porvik-search ]] || fail "porvik-search's package name"
for deb in "$desktop_deb" "$search_deb"; do
    [[ $(field "$deb" Version) == "$VERSION-1" ]] ||
        fail "$(basename "$deb") has version $(field "$deb" Version)"
done
depends=$(field "$desktop_deb" Depends)
for lib in libc6 libqt6core6 libqt6widgets6 libqt6webenginewidgets6 libsqlite3-0 libsodium23 libpq5; do
    [[ $depends == *"$lib "* || $depends == *"$lib,"* || $depends == *"$lib" ]] ||
        fail "porvik does not depend on $lib: $depends"
done
[[ -z $(field "$search_deb" Depends) ]] ||
    fail "porvik-search has dependencies: $(field "$search_deb" Depends)"

step "dpkg-deb -c"
# Only the files (not the folders), each with its mode.
contents() { dpkg-deb -c "$1" | awk '$1 !~ /^d/ {print $1, $2, $6}' | sort; }
icons=
for size in 16 22 24 32 48 64 128 256 512; do
    icons+="-rw-r--r-- root/root ./usr/share/icons/hicolor/${size}x${size}/apps/porvik.png"$'\n'
done
sort >"$WORK/want-desktop" <<EOF
-rwxr-xr-x root/root ./usr/bin/porvik
-rw-r--r-- root/root ./usr/lib/$MULTIARCH/porvik/porvik-desktop.so
-rw-r--r-- root/root ./usr/share/applications/porvik.desktop
-rw-r--r-- root/root ./usr/share/doc/porvik/changelog.Debian.gz
-rw-r--r-- root/root ./usr/share/doc/porvik/copyright
${icons}-rw-r--r-- root/root ./usr/share/icons/hicolor/scalable/apps/porvik.svg
-rw-r--r-- root/root ./usr/share/man/man1/porvik.1.gz
-rw-r--r-- root/root ./usr/share/metainfo/org.porvik.Porvik.metainfo.xml
EOF
sort >"$WORK/want-search" <<EOF
-rwxr-xr-x root/root ./usr/lib/cgi-bin/dranovexs
-rw-r--r-- root/root ./usr/share/doc/porvik-search/changelog.Debian.gz
-rw-r--r-- root/root ./usr/share/doc/porvik-search/copyright
-rw-r--r-- root/root ./usr/share/doc/porvik-search/examples/apache-dranovexs.conf
-rw-r--r-- root/root ./usr/share/doc/porvik-search/examples/lighttpd-dranovexs.conf
-rw-r--r-- root/root ./usr/share/lintian/overrides/porvik-search
-rw-r--r-- root/root ./usr/share/man/man8/dranovexs.8.gz
EOF
contents "$desktop_deb" >"$WORK/got-desktop"
contents "$search_deb" >"$WORK/got-search"
for which in desktop search; do
    diff -u --label expected --label "$which package" "$WORK/want-$which" "$WORK/got-$which" >&2 ||
        fail "the files of the $which package are not the expected ones"
done

step "dpkg-deb -x"
root=$WORK/root
dpkg-deb -x "$desktop_deb" "$root"
dpkg-deb -x "$search_deb" "$root"
porvik=$root/usr/bin/porvik
dranovexs=$root/usr/lib/cgi-bin/dranovexs
file -b "$dranovexs" | grep -q 'statically linked' || fail "dranovexs is not static: $(file -b "$dranovexs")"
for page in man1/porvik.1 man8/dranovexs.8; do
    zcat "$root/usr/share/man/$page.gz" | grep -q '^\.SH' || fail "$page is not a manual page"
done

step "porvik --version, dranovexs --version"
[[ $("$porvik" --version) == "porvik $VERSION" ]] || fail "porvik --version: $("$porvik" --version)"
got=$(env -i "$dranovexs" --version) || fail "dranovexs --version failed"
[[ $got == "dranovexs $VERSION" ]] || fail "dranovexs --version: $got"
# Under a web server the argument is no option: the request is answered.
got=$(env -i REQUEST_METHOD=GET QUERY_STRING=--version "$dranovexs" --version | head -c 23)
[[ $got == "Content-type: text/html" ]] || fail "dranovexs --version under CGI answered: $got"

step "porvik --database T write-index"
site=$WORK/site
mkdir -p "$site"
new_directory "$WORK/dir.db" <<'SQL'
INSERT INTO porvik (FILENO, NAME, CITY, EMAIL, Description, Keywords, URL) VALUES
    ('000101', 'Blue Pizza Shop', 'Athens', 'ann@bluepizza.example', 'Wood oven pizza',
     'pizza', 'sites/000101.htm'),
    ('000102', 'Oak Street Hardware', 'Athens', '', 'Tools and paint', 'hardware',
     'sites/000102.htm');
SQL
(cd "$site" && "$porvik" --database "$WORK/dir.db" write-index </dev/null >"$WORK/out" 2>"$WORK/err") ||
    fail "write-index failed: $(cat "$WORK/err")"
grep -q 'Blue Pizza Shop' "$site/porvik.txt" || fail "porvik.txt lacks the first listing"
grep -q 'Oak Street Hardware' "$site/porvik.txt" || fail "porvik.txt lacks the second listing"

step "porvik without a display"
line='porvik: no display to open the windows on; the batch commands run without one: porvik --help'
code=0
"$porvik" </dev/null >/dev/null 2>"$WORK/err" || code=$?
[[ $code == 2 && $(cat "$WORK/err") == "$line" ]] ||
    fail "porvik without a display: exit $code, stderr: $(cat "$WORK/err")"
# A display that cannot be reached: the unpacked module is loaded and ends in the same line.
display=$(unused_display) || display=
code=0
DISPLAY=$display "$porvik" </dev/null >/dev/null 2>"$WORK/err" || code=$?
[[ $code == 2 && $(cat "$WORK/err") == "$line" ]] ||
    fail "porvik on an unreachable display: exit $code, stderr: $(cat "$WORK/err")"

step "desktop-file-validate, appstreamcli validate --no-net"
desktop-file-validate "$root/usr/share/applications/porvik.desktop" >"$WORK/out" 2>&1 ||
    fail "desktop-file-validate: $(cat "$WORK/out")"
[[ ! -s $WORK/out ]] || fail "desktop-file-validate warns: $(cat "$WORK/out")"
appstreamcli validate --no-net "$root/usr/share/metainfo/org.porvik.Porvik.metainfo.xml" \
    >"$WORK/out" 2>&1 || fail "appstreamcli validate: $(cat "$WORK/out")"
grep -q "<release version=\"$VERSION\"" "$root/usr/share/metainfo/org.porvik.Porvik.metainfo.xml" ||
    fail "the metainfo names another release than $VERSION"

step "dranovexs under lighttpd with the example configuration"
# shellcheck source=../../scripts/lib/lighttpd.sh
source "$SOURCE/scripts/lib/lighttpd.sh"
# The unpacked example, adapted: its site-specific settings point into the temporary folder and
# a free port.
base=$WORK/lighttpd
search=$WORK/search
mkdir -p "$base/log" "$base/tmp" "$search"
ln -s "$dranovexs" "$search/dranovexs"
cp "$site/porvik.txt" "$search/"
printf 'ann@bluepizza.example\r\n' >"$site/email.txt"
example=$root/usr/share/doc/porvik-search/examples/lighttpd-dranovexs.conf
started=
for try in $(seq 1 20); do
    port=$((20000 + RANDOM % 40000))
    porvik_port_in_use "$port" && continue
    adapt_lighttpd_example "$example" "$site" "$search" "http://127.0.0.1:$port" "$port" \
        "$base/log" "$base/tmp" >"$base/lighttpd.conf"
    code=0
    porvik_lighttpd_start "$base" || code=$?
    if ((code == 0)); then
        started=1
        lighttpd_pid=$PORVIK_LIGHTTPD_PID
        break
    fi
    ((code == 3)) || break
done
if [[ -z $started ]]; then
    fail "lighttpd did not start under the example configuration"
else
    url=http://127.0.0.1:$port
    # A failed request is a finding with the server's log, never a silent end of the script.
    request() {
        curl -s -m 60 -o "$1" -w '%{http_code}' "$2" || {
            echo "curl exit $?: $(cat "$base/log/error.log" 2>/dev/null)"
        }
    }
    status=$(request "$WORK/answer" "$url/cgi-bin/dranovexs?q=pizza")
    [[ $status == 200 ]] || fail "the search answered $status"
    grep -q 'sites/000101.htm.*BLUE PIZZA SHOP - 000101' "$WORK/answer" ||
        fail "the search did not find the listing: $(cat "$WORK/answer")"
    grep -qi 'Oak Street' "$WORK/answer" && fail "the search found a listing it should not"
    grep -q "href=\"$url/" "$WORK/answer" || fail "the result page does not link to $url"
    status=$(request /dev/null "$url/email.txt")
    [[ $status == 403 ]] || fail "email.txt was answered with $status, not refused"
    porvik_lighttpd_stop
    lighttpd_pid=
fi

step "cmake --install --prefix"
prefix=$WORK/prefix
cmake --install "$BUILD" --prefix "$prefix" >/dev/null
for path in bin/porvik "lib/$MULTIARCH/porvik/porvik-desktop.so" lib/cgi-bin/dranovexs \
    share/applications/porvik.desktop share/icons/hicolor/scalable/apps/porvik.svg \
    share/metainfo/org.porvik.Porvik.metainfo.xml share/man/man1/porvik.1.gz \
    share/man/man8/dranovexs.8.gz share/doc/porvik/examples/lighttpd-dranovexs.conf \
    share/doc/porvik/examples/apache-dranovexs.conf \
    share/doc/porvik-search/examples/lighttpd-dranovexs.conf; do
    [[ -f $prefix/$path ]] || fail "cmake --install laid out no $path"
done
mv "$prefix" "$WORK/moved"
code=0
DISPLAY=$display "$WORK/moved/bin/porvik" </dev/null >/dev/null 2>"$WORK/err" || code=$?
[[ $code == 2 && $(cat "$WORK/err") == "$line" ]] ||
    fail "the installed porvik, moved, on an unreachable display: exit $code: $(cat "$WORK/err")"

finish_checks "packages: all checks passed"
