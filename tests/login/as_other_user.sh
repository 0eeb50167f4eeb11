#!/usr/bin/env bash
# Runs the given test program as the user nobody, for the cases that permission bits decide
# (root reads every file whatever its mode). Skipped (77) unless run as root with setpriv, and
# when nobody cannot reach the program.
#
#   as_other_user.sh PROGRAM [ARGUMENTS...]
set -uo pipefail
program=${1:?usage: as_other_user.sh PROGRAM [ARGUMENTS...]}
shift
if [[ $(id -u) -ne 0 ]]; then
    echo "SKIP: not root; the test program runs these cases itself"
    exit 77
fi
command -v setpriv >/dev/null || { echo "SKIP: setpriv is not installed"; exit 77; }
as_nobody=(setpriv --reuid=65534 --regid=65534 --clear-groups)
"${as_nobody[@]}" test -x "$program" || { echo "SKIP: nobody cannot run $program"; exit 77; }
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
chown 65534:65534 "$home"
chmod 700 "$home"
env -i PATH=/usr/bin:/bin HOME="$home" TMPDIR="$home" XDG_RUNTIME_DIR="$home" \
    QT_QPA_PLATFORM=offscreen QT_LOGGING_RULES='qt.qpa.*=false' \
    "${as_nobody[@]}" "$program" "$@"
