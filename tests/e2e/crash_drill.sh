#!/usr/bin/env bash
# Crash drill of write-index: porvik is killed (SIGKILL) at several moments while it rewrites
# porvik.txt for a directory of 20,000 listings, over an index that differs from the new one.
# Each time porvik.txt must be whole, byte for byte the previous index (or the new one, when the
# kill came after the rename), and the database whole; the next run removes what the killed runs
# left, but never the temporary file of a run that is still going.
#
#   crash_drill.sh PORVIK MAKE_DIRECTORY_SCRIPT
set -uo pipefail
# shellcheck source=../support/checks.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/checks.sh"

porvik=${1:?usage: crash_drill.sh PORVIK MAKE_DIRECTORY_SCRIPT}
# shellcheck source=../../bench/lib/make-directory.sh
source "${2:?usage: crash_drill.sh PORVIK MAKE_DIRECTORY_SCRIPT}"
work=$(mktemp -d)
run_pid=
finish() {
    [[ -n $run_pid ]] && kill -KILL "$run_pid" 2>/dev/null
    rm -rf "$work"
}
trap finish EXIT
cd "$work" || exit 1
export XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data HOME=$work

make_directory s.db 20000
"$porvik" --database s.db write-index </dev/null 2>err || { cat err; exit 1; }
cp porvik.txt written.txt  # what every complete run writes
full=$(stat -c %s written.txt)
# The index the runs replace differs from the first byte on, so each run makes its temporary file
# at once (an index equal to the new one would be left untouched, and nothing written).
{ printf 'T:an earlier index\r\n' && cat written.txt; } >porvik.txt
cp porvik.txt expected.txt

# The temporary file of the run with process id $1, when there is one (else empty).
temp_of() {
    local names=(".porvik.txt.tmp-$1-"*)
    [[ -e ${names[0]} ]] && printf '%s' "${names[0]}"
}

# start_run: write-index in the background; sets run_pid.
start_run() {
    "$porvik" --database s.db write-index </dev/null >/dev/null 2>>runs.err &
    run_pid=$!
}

# wait_for_temp SIZE: waits until the run's temporary file holds at least SIZE bytes; false
# when the run ended first.
wait_for_temp() {
    local want=$1 temp size
    while kill -0 "$run_pid" 2>/dev/null; do
        temp=$(temp_of "$run_pid")
        if [[ -n $temp ]]; then
            ((want == 0)) && return 0
            size=$(stat -c %s "$temp" 2>/dev/null) || size=0
            ((size >= want)) && return 0
        fi
    done
    return 1
}

# A kill that comes after the rename leaves the new index: either is whole, never a part of one.
check_previous_index() {
    cmp -s porvik.txt expected.txt || cmp -s porvik.txt written.txt ||
        fail "$1: porvik.txt is neither the previous index nor the new one"
    cp expected.txt porvik.txt
    [[ $(sqlite3 s.db 'PRAGMA integrity_check') == ok ]] || fail "$1: the database is damaged"
}

# Each moment is a size the temporary file has reached when the kill comes: just created, a
# tenth, half, and nine tenths of the index. A run that ends before its moment is tried again.
kills=0
left=0
for moment in 0 $((full / 10)) $((full / 2)) $((full * 9 / 10)); do
    hit=
    for ((try = 0; try < 50; try++)); do
        start_run
        if wait_for_temp "$moment"; then
            kill -KILL "$run_pid"
            wait "$run_pid" 2>/dev/null
            status=$?
            run_pid=
            if ((status == 137)); then
                hit=1
                break
            fi
        else
            wait "$run_pid"
            run_pid=
        fi
        # A run that ended before its kill put the new index in place: the next try replaces
        # the earlier one again.
        cp expected.txt porvik.txt
    done
    [[ -n $hit ]] || { fail "no run could be killed at $moment bytes"; continue; }
    kills=$((kills + 1))
    check_previous_index "killed at $moment bytes"
    # What it left; the next run (the next moment's, or the last one below) removes it.
    temps=(.porvik.txt.tmp-*)
    [[ -e ${temps[0]} ]] && left=$((left + 1))
    ((${#temps[@]} <= 1)) || fail "the temporary files of earlier killed runs are still there: ${temps[*]}"
done
((left > 0)) || fail "the killed runs left no temporary file, so the clean-up was not put to the test"

# A run that is stopped, not ended, keeps its temporary file through another run's clean-up. A run
# that ended before the stop came is tried again.
stopped=
for ((try = 0; try < 50; try++)); do
    start_run
    if wait_for_temp $((full / 2)); then
        kill -STOP "$run_pid"
        stopped_temp=$(temp_of "$run_pid")
        if [[ -n $stopped_temp ]]; then
            stopped=1
            break
        fi
        kill -CONT "$run_pid"
    fi
    wait "$run_pid"
    run_pid=
    cp expected.txt porvik.txt
done
if [[ -n $stopped ]]; then
    "$porvik" --database s.db write-index </dev/null 2>err || fail "write-index beside a stopped run: $(cat err)"
    [[ -e $stopped_temp ]] || fail "the temporary file of a stopped run was removed"
    kill -CONT "$run_pid"
    wait "$run_pid"
    status=$?
    run_pid=
    ((status == 0)) || fail "the stopped run ended with status $status after it went on"
    cmp -s porvik.txt written.txt || fail "a stopped run that went on wrote another index"
else
    fail "no run could be stopped while writing"
fi

# The next run in full: the index as before, and no temporary file of any run left.
"$porvik" --database s.db write-index </dev/null 2>err || fail "the run after the kills: $(cat err)"
cmp -s porvik.txt written.txt || fail "the run after the kills wrote another index"
temps=(.porvik.txt.tmp-*)
[[ -e ${temps[0]} ]] && fail "temporary files left after a complete run: ${temps[*]}"
[[ $(sqlite3 s.db 'PRAGMA integrity_check') == ok ]] || fail "the database is damaged"

finish_checks "crash drill: $kills runs killed, $left of them left a temporary file; none is left now"
