#!/usr/bin/env bash
# The manual page porvik.1 names exactly the commands and options that `porvik --help` names.
set -euo pipefail

PORVIK=${1:?usage: man_page_commands.sh PORVIK PORVIK.1.SCD}
PAGE=${2:?}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
export HOME=$WORK XDG_DATA_HOME=$WORK/data XDG_CONFIG_HOME=$WORK/config

"$PORVIK" --help >"$WORK/help"
# --help: a command or option starts its line after two blanks; its description follows it or
# goes on in lines indented further.
grep -oE '^  [a-z][a-z0-9-]*' "$WORK/help" | sed 's/^  //' | sort -u >"$WORK/help-commands"
grep -oE '^  (-[a-z], )?--[a-z][a-z-]*' "$WORK/help" | sed 's/^  //; s/.*, //' |
    sort -u >"$WORK/help-options"

# The page: each command and option is a bold term on a line of its own in its section.
section() { awk -v want="# $1" '/^# /{on = ($0 == want); next} on' "$PAGE"; }
section COMMANDS | grep -oE '^\*[a-z][a-z0-9-]*\*' | tr -d '*' | sort -u >"$WORK/page-commands"
section OPTIONS | grep -oE '^(\*-[a-z]\*, )?\*--[a-z][a-z-]*\*' | sed 's/.*, //' | tr -d '*' |
    sort -u >"$WORK/page-options"

status=0
for kind in commands options; do
    if [[ ! -s $WORK/help-$kind ]]; then
        echo "FAIL: found no $kind in porvik --help" >&2
        status=1
    fi
    if ! diff -u --label "porvik --help" --label "porvik.1" "$WORK/help-$kind" \
        "$WORK/page-$kind" >"$WORK/diff"; then
        echo "FAIL: the $kind of porvik --help and of porvik.1 differ:" >&2
        cat "$WORK/diff" >&2
        status=1
    fi
done
((status)) || echo "porvik.1 names the $(wc -l <"$WORK/help-commands") commands and" \
    "$(wc -l <"$WORK/help-options") options of porvik --help"
exit $status
