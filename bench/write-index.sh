#!/usr/bin/env bash
# Write-index benchmark: builds a database of realistic listings, then times `porvik write-index`
# against `sqlite3 DB 'select * from porvik'` in the same run (best of N each) and prints the
# ratio and the peak memory of both. Targets: ratio at most 1.5, porvik's peak under 32 MB.
#   bench/write-index.sh [build-folder] [listings] [runs]
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=lib/porvik-bench.sh
source bench/lib/porvik-bench.sh
porvik_bench_setup 5 "$@"

# shellcheck source=lib/make-directory.sh
source bench/lib/make-directory.sh
make_directory "$db" "$listings"
echo "database: $listings listings, $(du -h "$db" | cut -f1)"

# peak_kb COMMAND...: the peak resident memory of one run, in KiB.
peak_kb() {
    /usr/bin/time -f %M -o "$work/peak" "$@" >/dev/null 2>&1
    cat "$work/peak"
}

cd "$work"
"$porvik" --database "$db" write-index >/dev/null 2>&1  # warm the file cache, check it runs
echo "porvik.txt: $(wc -l <porvik.txt) lines, $(du -h porvik.txt | cut -f1)"
anchor=$(best_ms sqlite3 "$db" 'select * from porvik')
index=$(best_ms "$porvik" --database "$db" write-index)
anchor_kb=$(peak_kb sqlite3 "$db" 'select * from porvik')
index_kb=$(peak_kb "$porvik" --database "$db" write-index)

echo "sqlite3 select * (anchor): best of $runs ${anchor} ms, peak $((anchor_kb / 1024)) MB"
echo "porvik write-index:        best of $runs ${index} ms, peak $((index_kb / 1024)) MB"
awk -v a="$anchor" -v b="$index" -v kb="$index_kb" 'BEGIN {
    ratio = a > 0 ? b / a : 0
    printf "ratio write-index / anchor: %.2f (target at most 1.5) %s\n", ratio, ratio <= 1.5 ? "ok" : "MISSED"
    printf "porvik peak memory: %.1f MB (target under 32 MB) %s\n", kb / 1024, kb < 32 * 1024 ? "ok" : "MISSED"
}'
