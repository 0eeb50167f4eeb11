#!/usr/bin/env bash
# Import and export benchmark: builds a database of realistic listings and its CSV export, then
# times, in the same run and on 1, 2 and all cores (taskset):
#   porvik import-csv  against  sqlite3 DB '.import --csv --skip 1 FILE porvik'  (target <= 2x)
#   porvik export-csv  against  sqlite3 -csv DB 'select * from porvik' > FILE     (target <= 1.5x)
# each into or from the same schema, best of N runs, and the peak memory of porvik's runs
# (target under 32 MB for both), also over hostile files it refuses (a line of 20 million
# commas, a value of 64 MiB, a sparse file of 200 GB of NUL bytes: under 32 MB, each refused
# within a second).
#   bench/import-export.sh [build-folder] [listings] [runs]
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=lib/porvik-bench.sh
source bench/lib/porvik-bench.sh
porvik_bench_setup 5 "$@"
csv="$work/listings.csv"

# shellcheck source=lib/make-directory.sh
source bench/lib/make-directory.sh
make_directory "$db" "$listings"
"$porvik" --database "$db" export-csv "$csv" 2>/dev/null
echo "database: $listings listings, $(du -h "$db" | cut -f1); CSV file: $(du -h "$csv" | cut -f1)"
schema=$(sqlite3 "$db" .schema)

# An empty database of the same schema at $work/target.db (not timed).
fresh_target() {
    rm -f "$work/target.db"
    sqlite3 "$work/target.db" "$schema"
}
import_anchor() { sqlite3 "$work/target.db" ".import --csv --skip 1 $csv porvik"; }
import_porvik() { "$porvik" --database "$work/target.db" import-csv "$csv"; }
import_porvik_new() { rm -f "$work/new.db"; "$porvik" --database "$work/new.db" import-csv "$csv"; }
export_anchor() { sqlite3 -csv "$db" 'select * from porvik' >"$work/anchor.csv"; }
export_porvik() { "$porvik" --database "$db" export-csv "$work/out.csv"; }

# best_ms PREPARE COMMAND: the shortest wall time of $runs runs of COMMAND (each after PREPARE,
# which is not timed), in milliseconds, under the current $pin.
best_ms() {
    local best= start end ms
    for ((r = 0; r < runs; r++)); do
        $1
        start=$(date +%s%N)
        "${pin[@]}" bash -c "$(declare -f "$2"); $(declare -p work csv porvik db); $2" >/dev/null 2>&1
        end=$(date +%s%N)
        ms=$(((end - start) / 1000000))
        if [[ -z $best || $ms -lt $best ]]; then best=$ms; fi
    done
    echo "$best"
}
# peak_kb PREPARE COMMAND: the highest resident memory of one run of COMMAND, in KiB.
peak_kb() {
    $1
    /usr/bin/time -f %M -o "$work/peak" bash -c "$(declare -f "$2"); $(declare -p work csv porvik db); $2" \
        >/dev/null 2>&1
    # the peak of bash and its children: the largest, porvik or sqlite3 (after the line of a
    # failed command's status)
    tail -n 1 "$work/peak"
}
nothing() { :; }

import_porvik_new 2>/dev/null  # warm the file cache, check it runs
cmp -s <(sqlite3 "$db" 'select * from porvik') <(sqlite3 "$work/new.db" 'select * from porvik') ||
    { echo "the imported table differs from the original" >&2; exit 1; }

all=$(nproc)
printf '%-6s | %-12s | %-12s | %-7s | %-14s | %-12s | %-12s | %-7s\n' cores "import anchor" "import-csv" ratio "into new file" "export anchor" "export-csv" ratio
for cores in 1 2 "$all"; do
    if [[ $cores == "$all" ]]; then pin=(); else pin=(taskset -c "0-$((cores - 1))"); fi
    ia=$(best_ms fresh_target import_anchor)
    ip=$(best_ms fresh_target import_porvik)
    in=$(best_ms nothing import_porvik_new)
    ea=$(best_ms nothing export_anchor)
    ep=$(best_ms nothing export_porvik)
    awk -v c="$cores" -v ia="$ia" -v ip="$ip" -v in_="$in" -v ea="$ea" -v ep="$ep" 'BEGIN {
        ri = ia > 0 ? ip / ia : 0; re = ea > 0 ? ep / ea : 0
        printf "%-6s | %9d ms | %9d ms | %5.2f %s | %8d ms    | %9d ms | %9d ms | %5.2f %s\n",
            c, ia, ip, ri, ri <= 2 ? "ok" : "MISSED", in_, ea, ep, re, re <= 1.5 ? "ok" : "MISSED"
    }'
done
pin=()
ik=$(peak_kb fresh_target import_porvik)
nk=$(peak_kb nothing import_porvik_new)
ek=$(peak_kb nothing export_porvik)
awk -v ik="$ik" -v nk="$nk" -v ek="$ek" 'BEGIN {
    printf "peak memory: import-csv %.1f MB, into a new file %.1f MB, export-csv %.1f MB (target under 32 MB) %s\n",
        ik / 1024, nk / 1024, ek / 1024, (ik < 32768 && nk < 32768 && ek < 32768) ? "ok" : "MISSED"
}'

# Hostile files: each is refused; its peak memory and time (one run) against the same bound.
printf 'NAME\n' >"$work/commas.csv"
head -c 20000000 /dev/zero | tr '\0' , >>"$work/commas.csv"
printf '\n' >>"$work/commas.csv"
{ printf 'NAME\n"'; head -c $((64 << 20)) /dev/zero | tr '\0' x; printf '"\n'; } >"$work/long.csv"
truncate -s 200G "$work/zeros.csv"
import_hostile() { "$porvik" --database "$work/hostile.db" import-csv "$csv"; }
for hostile in commas long zeros; do
    csv="$work/$hostile.csv"  # peak_kb hands csv to the command
    start=$(date +%s%N)
    kb=$(peak_kb nothing import_hostile)
    ms=$((($(date +%s%N) - start) / 1000000))
    [[ -e $work/hostile.db ]] && { echo "$hostile.csv was imported" >&2; exit 1; }
    awk -v f="$hostile.csv" -v kb="$kb" -v ms="$ms" 'BEGIN {
        printf "refused %-10s peak %.1f MB, %d ms (target under 32 MB, 1 s) %s\n",
            f, kb / 1024, ms, (kb < 32768 && ms < 1000) ? "ok" : "MISSED"
    }'
done
