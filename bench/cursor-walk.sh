#!/usr/bin/env bash
# Cursor walk benchmark: builds a database of realistic listings, then times opening it with
# DirectoryCursor and walking every listing (all fields read) against sqlite3 dumping the whole
# table in the same run; prints the ratio and the peak memory of both.
#   bench/cursor-walk.sh [build-folder] [listings]
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=lib/porvik-bench.sh
source bench/lib/porvik-bench.sh
bench_setup bench_cursor_walk 1000000 "$@"

# shellcheck source=lib/make-directory.sh
source bench/lib/make-directory.sh
make_directory "$db" "$listings"

echo "database: $listings listings, $(du -h "$db" | cut -f1)"
measure() {  # label, command...: best wall time of 3 runs (s) and peak memory (kB)
    local label=$1 best= peak=0 t kb
    shift
    for _ in 1 2 3; do
        /usr/bin/time -f '%e %M' -o "$work/time" "$@" >"$work/out"
        read -r t kb <"$work/time"
        if [[ -z $best ]] || awk "BEGIN{exit !($t < $best)}"; then best=$t; fi
        (( kb > peak )) && peak=$kb
    done
    printf '%-38s %6.2f s  peak %7d kB\n' "$label" "$best" "$peak" >&2
    echo "$best $peak"
}
read -r anchor_t anchor_kb < <(measure "anchor: sqlite3 select * > /dev/null" \
    sqlite3 "$db" 'select * from porvik')
read -r walk_t walk_kb < <(measure "cursor: open + walk, all fields" "$build/bin/bench_cursor_walk" "$db")
cat "$work/out"
awk -v w="$walk_t" -v a="$anchor_t" -v wk="$walk_kb" -v ak="$anchor_kb" 'BEGIN {
    printf "time ratio cursor/anchor: %.2f   peak memory ratio: %.2f\n", (a > 0 ? w / a : 0), (ak > 0 ? wk / ak : 0)
}'
