#!/usr/bin/env bash
# End-to-end test of porvik started without a command: no display named, or one that cannot be
# reached, ends in one line and exit 2 instead of Qt's abort; the windows module is found
# relative to the program's real path (build folder, installed layout, through a symlink) and
# never through the current folder or LD_LIBRARY_PATH.
set -euo pipefail
# shellcheck source=../support/checks.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/checks.sh"
# shellcheck source=../support/display.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/display.sh"

PORVIK=${1:?usage: start_without_display.sh PORVIK DESKTOP_MODULE MODULE_DIR_FROM_BINDIR}
MODULE=${2:?}
FROM_BINDIR=${3:?}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"
export XDG_CONFIG_HOME=$WORK/config XDG_DATA_HOME=$WORK/data HOME=$WORK
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM

LINE='porvik: no display to open the windows on; the batch commands run without one: porvik --help'

display=$(unused_display) || { echo "no free display number" >&2; exit 1; }

# expect WHAT WANT-EXIT WANT-STDERR-PATTERN ENV... -- PROGRAM: runs PROGRAM (no arguments, no
# input) under `env ENV...`; the exit code must be WANT-EXIT and standard error match the pattern.
expect() {
    local what=$1 want=$2 pattern=$3 got=0
    shift 3
    local vars=()
    while [[ $1 != -- ]]; do
        vars+=("$1")
        shift
    done
    shift
    env "${vars[@]}" "$@" </dev/null >out 2>err || got=$?
    [[ $got == "$want" ]] || fail "$what: exit $got, expected $want; stderr: $(cat err)"
    [[ $(cat err) =~ ^$pattern$ ]] || fail "$what: stderr is \"$(cat err)\""
    [[ ! -s out ]] || fail "$what: wrote to standard output: $(cat out)"
}
literal() { printf '%s' "$1" | sed 's/[][\.*^$()+?{}|]/\\&/g'; }
line=$(literal "$LINE")

# A copy of the program without any module: the line proves that none was looked for.
mkdir alone
cp "$PORVIK" alone/porvik
expect "no display named" 2 "$line" -- alone/porvik
expect "empty display names" 2 "$line" DISPLAY= WAYLAND_DISPLAY= -- alone/porvik

# The build folder: the module beside the program, the display cannot be reached.
expect "unreachable display" 2 "$line" DISPLAY="$display" -- "$PORVIK"
expect "platform named, no display" 2 "$line" QT_QPA_PLATFORM=xcb -- "$PORVIK"

# Through a symlink in another folder: the module is found beside the real program.
mkdir linked
ln -s "$PORVIK" linked/porvik
expect "started through a symlink" 2 "$line" DISPLAY="$display" -- linked/porvik

# The installed layout, moved anywhere: bin/porvik and the module below lib/.
mkdir -p tree/bin "tree/bin/$FROM_BINDIR"
cp "$PORVIK" tree/bin/porvik
cp "$MODULE" "tree/bin/$FROM_BINDIR/"
mv tree moved
expect "installed tree, moved" 2 "$line" DISPLAY="$display" -- moved/bin/porvik

# Neither the current folder nor LD_LIBRARY_PATH lends a module to the copy without one.
cp "$MODULE" .
expect "module only in the current folder and LD_LIBRARY_PATH" 1 \
    "porvik: cannot load the windows \(.*\)" DISPLAY="$display" LD_LIBRARY_PATH="$WORK" \
    -- alone/porvik

finish_checks "start without display: all cases passed"
