#!/usr/bin/env bash
# Publish benchmark: builds a database of realistic listings, then times `porvik publish` (check,
# every page, newsites.htm, porvik.txt, the support pages) into a fresh folder against `cp -r` of
# the tree it produced, in the same run, on 1 core, 2 cores, all cores and 2 cores kept busy by
# two other processes (taskset; best of N each), and prints the ratios and porvik's peak memory.
# It does so for each theme: classic, and modern with a base URL (its pages, the list in pages
# of 1,000, sitemap.xml and robots.txt), each on a database of its own (publish remembers them).
# Then it publishes again over the site, unchanged and after three listings were edited, and
# prints the files written and left unchanged, the time against the same run's cp -r on all
# cores, and what rsync -a then sends to a copy of the site. Last, the peak memory of `porvik
# check` (listing its warnings, and --quiet) and of `porvik --version`.
# Targets: ratio at most 3, publishing again too, peak under 32 MB, in both themes.
#   bench/publish.sh [build-folder] [listings] [runs]
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=lib/porvik-bench.sh
source bench/lib/porvik-bench.sh
porvik_bench_setup 3 "$@"
hogs=()
cleanup() {
    local pid
    for pid in "${hogs[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT
# timed_ms COMMAND...: the wall time of one run in milliseconds; what it said is in $work/said.
timed_ms() {
    local start
    start=$(date +%s%N)
    "$@" >"$work/said" 2>&1
    echo $((($(date +%s%N) - start) / 1000000))
}
# rsync_sent: rsync -a of again/ into mirror/: its time, the files and bytes it sent.
rsync_sent() {
    local ms
    ms=$(timed_ms rsync -a --stats again/ mirror/)
    awk -v ms="$ms" -F': ' '/^Number of regular files transferred/ { files = $2 }
        /^Total transferred file size/ { size = $2 }
        END { printf "rsync -a %d ms, %s files sent (%s)", ms, files, size }' "$work/said"
}

# shellcheck source=lib/make-directory.sh
source bench/lib/make-directory.sh
make_directory "$db" "$listings"
echo "database: $listings listings, $(du -h "$db" | cut -f1)"

cd "$work"
cp "$db" "$db.modern"

# Each timed run (best_ms) writes into a fresh folder "out", removed outside the timing.
before_run() {
    rm -rf out
    sync
}

last=$(($(nproc) - 1))
worst=0
peak_worst=0
for theme in classic modern; do
    if [[ $theme == classic ]]; then
        database=$db
        options=(--theme classic)
    else
        database=$db.modern
        options=(--theme modern --base-url https://city.example)
    fi
    publish() { "$porvik" --database "$database" publish "${options[@]}" --site "$1" >/dev/null 2>&1; }
    rm -rf produced again mirror memory
    publish produced  # the tree cp copies; also warms the file cache
    echo
    echo "theme $theme: $(find produced/sites -type f | wc -l) pages, $(du -sh produced | cut -f1)," \
        "$(find produced -maxdepth 1 -name 'newsites*.htm' | wc -l) list pages," \
        "porvik.txt $(wc -l <produced/porvik.txt) lines"
    printf '%-22s %10s %10s %7s\n' "cores" "cp -r ms" "publish ms" "ratio"
    row() {
        local name=$1 cpus=$2 anchor mine
        anchor=$(best_ms taskset -c "$cpus" cp -r produced out)
        mine=$(best_ms taskset -c "$cpus" "$porvik" --database "$database" publish "${options[@]}" --site out)
        rm -rf out
        ratio=$(awk -v a="$anchor" -v b="$mine" 'BEGIN { r = a > 0 ? b / a : 0; printf "%.2f", r }')
        printf '%-22s %10s %10s %7s\n' "$name" "$anchor" "$mine" "$ratio"
        last_anchor=$anchor
        worst=$(awk -v w="$worst" -v r="$ratio" 'BEGIN { m = r > w ? r : w; print m }')
    }
    row "1 (cpu 0)" 0
    row "2 (cpus 0,1)" 0,1
    row "all ($((last + 1)))" "0-$last"
    all_anchor=$last_anchor
    # Two processes that only spin, on the same two cores.
    for cpu in 0 1; do
        taskset -c "$cpu" sh -c 'while :; do :; done' &
        hogs+=($!)
    done
    row "2, busy" 0,1
    for pid in "${hogs[@]}"; do kill "$pid" 2>/dev/null || true; done
    hogs=()

    # Publishing again over the site published before, unchanged and after three listings were
    # edited: only the files whose bytes differ are written (their time kept otherwise), so
    # rsync's quick check skips the rest. On all cores, against the cp -r on all cores above.
    rm -rf again mirror
    publish again
    rsync -a again/ mirror/
    printf '%-22s %10s %10s %7s  %s\n' "publish again" "cp -r ms" "publish ms" ratio \
        "files; then rsync -a again/ mirror/"
    for step in unchanged "3 listings edited"; do
        [[ $step == unchanged ]] || sqlite3 "$database" "UPDATE porvik
            SET Description = Description || ' Edited.' WHERE rowid IN (7, $((listings / 2)), $((listings - 3)))"
        mine=$(timed_ms "$porvik" --database "$database" publish "${options[@]}" --site again)
        files=$(grep -o '[0-9]* files\{0,1\} written, [0-9]* unchanged' "$work/said")
        ratio=$(awk -v a="$all_anchor" -v b="$mine" 'BEGIN { r = a > 0 ? b / a : 0; printf "%.2f", r }')
        printf '%-22s %10s %10s %7s  %s; %s\n' "$step" "$all_anchor" "$mine" "$ratio" "$files" \
            "$(rsync_sent)"
        worst=$(awk -v w="$worst" -v r="$ratio" 'BEGIN { m = r > w ? r : w; print m }')
    done

    /usr/bin/time -f %M -o peak "$porvik" --database "$database" publish "${options[@]}" \
        --site memory >/dev/null 2>&1
    peak_kb=$(cat peak)
    echo "porvik peak memory: $(awk -v kb="$peak_kb" 'BEGIN { printf "%.1f", kb / 1024 }') MB"
    peak_worst=$((peak_kb > peak_worst ? peak_kb : peak_worst))
done

# The check that publish runs first, alone (listing every warning, and only counting them), and
# porvik with no work at all: the floor every command starts from.
for check in "check --site memory" "check --site memory --quiet" "--version"; do
    read -ra words <<<"$check"
    /usr/bin/time -f %M -o peak "$porvik" --database "$db" "${words[@]}" >/dev/null 2>&1 || true
    peak_kb=$(cat peak)
    echo "porvik $check peak memory: $(awk -v kb="$peak_kb" 'BEGIN { printf "%.1f", kb / 1024 }') MB"
    peak_worst=$((peak_kb > peak_worst ? peak_kb : peak_worst))
done

echo
awk -v w="$worst" -v kb="$peak_worst" 'BEGIN {
    printf "worst ratio publish / cp -r: %.2f (target at most 3) %s\n", w, w <= 3 ? "ok" : "MISSED"
    printf "porvik peak memory: %.1f MB (target under 32 MB) %s\n", kb / 1024, kb < 32 * 1024 ? "ok" : "MISSED"
}'
