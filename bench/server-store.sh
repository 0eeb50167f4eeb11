#!/usr/bin/env bash
# Server database benchmark, on a private PostgreSQL server started for the run (socket only):
# write-index of the server's listings against psql's \copy of the same table out, import-csv
# against psql's \copy of the same CSV in, 2,000 editor moves on the server against the same
# moves on the file, and the peak memory of the commands on the server. Each on 1, 2 and all
# cores and on 2 cores that each also run an endless loop (taskset pins porvik, psql and the
# server alike), best of N runs each.
# Targets: write-index at most 1.5x its anchor, import-csv at most 2x, moves at most 3x the file
# and below 1 ms a move, every command's peak under 32 MB.
#   bench/server-store.sh [build-folder] [listings] [runs]
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=lib/porvik-bench.sh
source bench/lib/porvik-bench.sh
porvik_bench_setup 3 "$@"
cmake --build "$build" --target bench_store_moves >/dev/null
moves_bin=$(cd "$build/bin" && pwd)/bench_store_moves
# shellcheck source=lib/make-directory.sh
source bench/lib/make-directory.sh

pg=/tmp/porvik-bench-pg-$$  # the server's system user must reach it
cluster=$PWD/tests/support/pg_cluster.sh
hogs=()
trap 'for pid in "${hogs[@]}"; do kill "$pid" 2>/dev/null; done; bash "$cluster" stop "$pg"; rm -rf "$work"' EXIT
bash "$cluster" start "$pg" >/dev/null
server_pid=$(head -n 1 "$pg/data/postmaster.pid")
psql -X -q -h "$pg" -d postgres -c "CREATE DATABASE bench"
uri="postgresql:///bench?host=$pg"
sql() { psql -X -q -h "$pg" -d bench -c "$1" >/dev/null; }

make_directory "$db" "$listings"
cd "$work"
"$porvik" --database "$db" export-csv listings.csv >/dev/null 2>&1
"$porvik" --database "$db" copy-to "$uri" >/dev/null 2>&1
echo "database: $listings listings, file $(du -h "$db" | cut -f1), CSV $(du -h listings.csv | cut -f1)"
columns=$(head -n 1 listings.csv | tr -d '\r\357\273\277' | sed 's/[A-Za-z_0-9]*/"&"/g')

peak_kb() {
    /usr/bin/time -f %M -o "$work/peak" "$@" >/dev/null 2>&1 || true
    tail -n 1 "$work/peak"
}
pin() { taskset -c "$cpus" "$@"; }
copy_out() { pin psql -X -q -h "$pg" -d bench -c "\\copy (SELECT * FROM porvik ORDER BY id) TO '/dev/null'"; }
index_run() { pin "$porvik" --database "$uri" write-index; }
fresh() { sql "TRUNCATE porvik, porvik_history"; }
copy_in() { fresh; pin psql -X -q -h "$pg" -d bench -c "\\copy porvik($columns) FROM 'listings.csv' CSV HEADER"; }
import_run() { fresh; pin "$porvik" --database "$uri" import-csv listings.csv; }
# moves_ms DATABASE: the shortest time of $runs runs of 2,000 moves, in milliseconds.
moves_ms() {
    local best= ms
    for ((r = 0; r < runs; r++)); do
        ms=$(pin "$moves_bin" "$1" 2000 | sed 's/ ms for.*//')
        best=$(awk -v a="$ms" -v b="$best" 'BEGIN { print (b == "" || a < b) ? a : b }')
    done
    echo "$best"
}

all=$(nproc)
printf '\n%-7s %10s %10s %6s   %10s %10s %6s   %9s %9s %6s %8s\n' cores "copy out" \
    write-index ratio "copy in" import-csv ratio "file mv" "server mv" ratio "ms/move"
for row in 0 0,1 "0-$((all - 1))" "0,1 busy"; do
    cpus=${row% busy}
    if [[ $row == *busy ]]; then  # an endless loop on each of the two cores
        for cpu in 0 1; do
            taskset -c "$cpu" sh -c 'while :; do :; done' &
            hogs+=($!)
        done
    fi
    taskset -pc "$cpus" "$server_pid" >/dev/null  # the server's new backends follow
    a=$(best_ms copy_out); b=$(best_ms index_run)
    c=$(best_ms copy_in); d=$(best_ms import_run)
    e=$(moves_ms "$db"); f=$(moves_ms "$uri")
    awk -v n="$row" -v a="$a" -v b="$b" -v c="$c" -v d="$d" -v e="$e" -v f="$f" 'BEGIN {
        printf "%-7s %8d ms %8d ms %6.2f   %8d ms %8d ms %6.2f   %6.0f ms %6.0f ms %6.2f %8.3f\n",
            n, a, b, b / a, c, d, d / c, e, f, f / e, f / 2000 }'
done
for pid in "${hogs[@]}"; do kill "$pid"; done
echo "targets: write-index at most 1.5, import-csv at most 2, moves at most 3 and below 1 ms"

echo
echo "peak memory on the server database (target under 32 MB each):"
taskset -pc "0-$((all - 1))" "$server_pid" >/dev/null
import_run >/dev/null 2>&1
mkdir -p site/sites sites
for command in "write-index" "export-email" "export-csv out.csv" "check" \
    "publish --keep-going --site site" "copy-to $work/copy.db" "backup --force dump.pgc" \
    "history 1" "write-page 1"; do
    # shellcheck disable=SC2086
    kb=$(peak_kb "$porvik" --database "$uri" $command)
    printf '  %-36s %6.1f MB %s\n' "$command" "$(echo "$kb / 1024" | bc -l)" \
        "$( ((kb < 32768)) && echo ok || echo MISSED)"
    rm -f "$work/copy.db"
done
fresh
kb=$(peak_kb "$porvik" --database "$uri" import-csv listings.csv)
printf '  %-36s %6.1f MB %s\n' "import-csv listings.csv" "$(echo "$kb / 1024" | bc -l)" \
    "$( ((kb < 32768)) && echo ok || echo MISSED)"
