#!/usr/bin/env bash
# Deploy benchmark: publishes a database of realistic listings, deploys it once into a local
# folder, then times `porvik deploy` when nothing changed against plain `rsync -a` of the
# published folder onto its own up-to-date copy (the anchor: what rsync alone costs to find that
# nothing differs), on 1 core, 2 cores and all cores (taskset; best of N each), and prints the
# ratios. Then it edits the titles of three listings, publishes and deploys, and says how many
# files and bytes rsync sent; and, as a writer that rewrote every file would leave it, how many a
# deploy sends after every file got a new time.
# Target: ratio at most 4 when nothing changed (the deploy also walks the table and lists the
# folder); after three edits, only their three pages, newsites.htm and porvik.txt are sent.
#   bench/deploy.sh [build-folder] [listings] [runs]
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=lib/porvik-bench.sh
source bench/lib/porvik-bench.sh
porvik_bench_setup 3 "$@"
command -v rsync >/dev/null || { echo "rsync is not installed (scripts/install-deps)"; exit 1; }
# shellcheck source=lib/make-directory.sh
source bench/lib/make-directory.sh
make_directory "$db" "$listings"
cd "$work"
"$porvik" --database "$db" publish --site site >/dev/null 2>&1
"$porvik" --database "$db" deploy --site site served >/dev/null 2>&1
rsync -a site/ anchor/
echo "site: $(find site -type f | wc -l) files, $(du -sh site | cut -f1)"

last=$(($(nproc) - 1))
printf '%-22s %12s %12s %7s\n' "cores" "rsync -a ms" "deploy ms" "ratio"
worst=0
for row in "1 (cpu 0):0" "2 (cpus 0,1):0,1" "all ($((last + 1))):0-$last"; do
    name=${row%%:*} cpus=${row##*:}
    anchor=$(best_ms taskset -c "$cpus" rsync -a site/ anchor/)
    mine=$(best_ms taskset -c "$cpus" "$porvik" --database "$db" deploy --site site served)
    ratio=$(awk -v a="$anchor" -v b="$mine" 'BEGIN { printf "%.2f", (a > 0 ? b / a : 0) }')
    printf '%-22s %12s %12s %7s\n' "$name" "$anchor" "$mine" "$ratio"
    worst=$(awk -v w="$worst" -v r="$ratio" 'BEGIN { print (r > w ? r : w) }')
done

# sent_after LABEL: a deploy, and what its rsync statistics say it sent.
sent_after() {
    local out
    out=$("$porvik" --database "$db" deploy --site site served 2>/dev/null)
    printf '%-40s %s files, %s\n' "$1:" \
        "$(sed -n 's/^Number of regular files transferred: //p' <<<"$out")" \
        "$(sed -n 's/^Total transferred file size: //p' <<<"$out")"
}
sqlite3 "$db" "UPDATE porvik SET NAME = NAME || ' (edited)', WEBSITE = NULL WHERE rowid IN (7, $((listings / 2)), $((listings - 3)))"
"$porvik" --database "$db" publish --site site >/dev/null 2>&1
sent_after "after three edits and a publish"
find site -type f -exec touch {} +
sent_after "after every file got a new time"

awk -v w="$worst" 'BEGIN {
    printf "worst ratio deploy / rsync -a, nothing changed: %.2f (target at most 4) %s\n", w,
        w <= 4 ? "ok" : "MISSED"
}'
