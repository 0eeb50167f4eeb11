#!/usr/bin/env bash
# Find in List benchmark: a database of realistic listings, then the list's answer per keystroke
# against a plain SELECT ... LIKE of the same fields by SQLite in the same run, on 1, 2 and all
# processors (the filter itself runs on one thread), with the peak memory of the loaded list.
#   bench/editor/find-in-list.sh [build-folder] [listings]
set -euo pipefail
cd "$(dirname "$0")/../.."
# shellcheck source=../lib/porvik-bench.sh
source bench/lib/porvik-bench.sh
bench_setup bench_find_in_list 100000 "$@"

# shellcheck source=../lib/make-directory.sh
source bench/lib/make-directory.sh
make_directory "$db" "$listings"
echo "database: $listings listings, $(du -h "$db" | cut -f1)"

cores=$(nproc)
for cpus in 0 0-1 "0-$((cores - 1))"; do
    echo "--- taskset -c $cpus"
    taskset -c "$cpus" "$build/bin/bench_find_in_list" "$db" | tail -4
done
