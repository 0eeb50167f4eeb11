#!/usr/bin/env bash
# The layering check itself: in a small tree of its own, each wrong direction fails naming the
# file and line, a folder with no row fails, an allowed include and a build folder pass.
set -uo pipefail
check=$(cd "$(dirname "$0")" && pwd)/check_layers.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A tree with one file in each layer, every include allowed.
base() {
    rm -rf "$work/tree"
    mkdir -p "$work/tree"/{files,directory,site,tools,cli,editor,windows,login,browser,app,cgi,tests/support,tests/cli}
    cd "$work/tree" || exit 2
    : > files/Output.h
    printf '#include <sqlite3.h>\n#include <string>\n' > directory/Listing.h
    printf '#include "directory/Listing.h"\n' > site/Page.cpp
    printf '#include "site/Page.h"\n#include <csv.h>\n' > tools/Import.cpp
    : > site/Page.h
    printf '#include "tools/Import.h"\n' > cli/Commands.cpp
    : > tools/Import.h
    printf '#include <QWidget>\n#include "tools/Import.h"\n' > editor/Window.cpp
    : > editor/Window.h
    printf '#include "editor/Window.h"\n#include <sodium.h>\n' > app/Start.cpp
    printf '#include "Frame.h"\n#include <string>\n' > cgi/Search.cpp
    printf '#include <QWidget>\n#include "directory/Listing.h"\n' > windows/Splash.cpp
    : > windows/Splash.h
    printf '#include "windows/Splash.h"\n#include <sodium.h>\n' > login/Login.cpp
    : > login/Login.h
    printf '#include "windows/Splash.h"\n' > browser/Browser.cpp
    : > browser/Browser.h
    : > cgi/Frame.h
    : > tests/support/TempFolder.h
    printf '#include <gtest/gtest.h>\n#include "tests/support/TempFolder.h"\n#include "cli/Commands.h"\n' \
        > tests/cli/CommandsTest.cpp
    : > cli/Commands.h
}

failed=0
# file | line appended | expected: pass, or the text the failure names
while IFS='|' read -r file line expect; do
    base
    mkdir -p "$(dirname "$file")"
    echo "$line" >> "$file"
    out=$(bash "$check" . 2>&1)
    rc=$?
    if [[ $expect == pass ]]; then
        ((rc == 0)) || { echo "FAIL: $file + $line should pass: $out"; failed=1; }
    elif ((rc == 0)) || [[ $out != *"$expect"* ]]; then
        echo "FAIL: $file + $line: wanted '$expect', got rc=$rc: $out"
        failed=1
    fi
done <<'CASES'
directory/Listing.h|#include <QString>|directory/Listing.h:3: directory may not include QString
tools/Import.cpp|#include <qglobal.h>|tools/Import.cpp:3: tools may not include qglobal.h
cli/Commands.cpp|#include <QCoreApplication>|cli/Commands.cpp:2: cli may not include QCoreApplication
cli/Commands.cpp|#include "app/Start.h"|cli/Commands.cpp:2: cli may not include app/Start.h
editor/Window.cpp|#include "app/Start.h"|editor/Window.cpp:3: editor may not include app/Start.h
site/Page.cpp|#include "tools/Import.h"|site/Page.cpp:2: site may not include tools/Import.h
app/Start.cpp|#include "cgi/Frame.h"|app/Start.cpp:3: app may not include cgi/Frame.h
cgi/Search.cpp|#include "directory/Listing.h"|cgi/Search.cpp:3: cgi may not include directory/Listing.h
cgi/Search.cpp|#include <sqlite3.h>|cgi/Search.cpp:3: cgi may not include sqlite3.h
directory/Listing.h|#include <csv.h>|directory/Listing.h:3: directory may not include csv.h
site/Page.cpp|#include <sodium.h>|site/Page.cpp:2: site may not include sodium.h
tools/Import.cpp|#include "tests/support/TempFolder.h"|tools/Import.cpp:3: tools may not include tests/support/TempFolder.h
tools/Import.cpp|#include "Unknown.h"|tools/Import.cpp:3: tools may not include Unknown.h
tests/cli/CommandsTest.cpp|#include "app/Start.h"|tests/cli/CommandsTest.cpp:4: cli may not include app/Start.h
plugins/Extra.cpp|#include <string>|plugins/Extra.cpp: the folder plugins has no row
tests/e2e/Drive.cpp|#include <string>|tests/e2e/Drive.cpp: the folder tests/e2e has no row
bench/lib/Make.c|#include <stdio.h>|bench/lib/Make.c: the folder bench/lib has no row
app/Start.cpp|#include "cli/Commands.h"|pass
app/Start.cpp|#include "login/Login.h"|pass
app/Start.cpp|#include "browser/Browser.h"|pass
windows/Splash.cpp|#include "login/Login.h"|windows/Splash.cpp:3: windows may not include login/Login.h
windows/Splash.cpp|#include "editor/Window.h"|windows/Splash.cpp:3: windows may not include editor/Window.h
windows/Splash.cpp|#include <sodium.h>|windows/Splash.cpp:3: windows may not include sodium.h
login/Login.cpp|#include "browser/Browser.h"|login/Login.cpp:3: login may not include browser/Browser.h
login/Login.cpp|#include "cli/Commands.h"|login/Login.cpp:3: login may not include cli/Commands.h
browser/Browser.cpp|#include "login/Login.h"|browser/Browser.cpp:2: browser may not include login/Login.h
editor/Window.cpp|#include "windows/Splash.h"|editor/Window.cpp:3: editor may not include windows/Splash.h
tests/login/LoginTest.cpp|#include "app/Start.h"|tests/login/LoginTest.cpp:1: login may not include app/Start.h
files/Output.cpp|#include "directory/Listing.h"|files/Output.cpp:1: files may not include directory/Listing.h
files/Output.cpp|#include <sqlite3.h>|files/Output.cpp:1: files may not include sqlite3.h
directory/Listing.h|#include "files/Output.h"|pass
CASES

# A build folder (CMakeCache.txt at its top) is not read, whatever it holds.
base
mkdir -p build
: > build/CMakeCache.txt
echo '#include <QString>' > build/moc_Window.cpp
if ! bash "$check" . > /dev/null 2>&1; then
    echo "FAIL: a build folder was read"
    failed=1
fi

# Pointed at a folder with no source at all, the check fails rather than passing.
mkdir -p "$work/empty"
if bash "$check" "$work/empty" > /dev/null 2>&1; then
    echo "FAIL: an empty tree passed"
    failed=1
fi

((failed == 0)) && echo "layering check: every case as expected"
exit "$failed"
