#!/usr/bin/env bash
# Cursor walk benchmark: builds a database of realistic listings, then times opening it with
# DirectoryCursor and walking every listing (all fields read) against sqlite3 dumping the whole
# table in the same run; prints the ratio and the peak memory of both.
#   bench/cursor-walk.sh [build-folder] [listings]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
listings=${2:-1000000}
cmake --build "$build" --target bench_cursor_walk >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
db="$work/porvik.db"

# One transaction, one recursive CTE: listings with every kind of field, a few with no value.
sqlite3 "$db" <<SQL
CREATE TABLE porvik (FILENO TEXT, NATLORGCOD TEXT, NAME TEXT, CONTACT TEXT, ADDRESS1 TEXT,
  ADDRESS2 TEXT, CITY TEXT, STATE TEXT, ZIP TEXT, DP TEXT, CARID TEXT, DAYNO TEXT, FAXNO TEXT,
  NIGHTNO TEXT, EMAIL TEXT, WEBSITE TEXT, GRAPHICS TEXT, GRAP_LINK TEXT, Description TEXT,
  Keywords TEXT, URL TEXT);
BEGIN;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < $listings)
INSERT INTO porvik
SELECT printf('%06d', i), printf('%05d', i % 977),
  printf('%s %s No. %d', CASE i % 4 WHEN 0 THEN 'Pizza' WHEN 1 THEN 'Hardware' WHEN 2 THEN 'Bakery'
         ELSE 'Auto Repair' END, CASE i % 3 WHEN 0 THEN 'Shop' WHEN 1 THEN 'Centre' ELSE 'Co.' END, i),
  printf('Contact Person %d', i % 5000), printf('%d Main Street', i % 9000 + 1),
  CASE WHEN i % 5 = 0 THEN printf('Suite %d', i % 300) END, 'Springfield', 'GA',
  printf('%05d', 30000 + i % 999), printf('DP%d', i % 90), printf('C%d', i % 70),
  printf('404 555-%04d', i % 10000), CASE WHEN i % 2 = 0 THEN printf('404 556-%04d', i % 10000) END,
  printf('706 557-%04d', i % 10000), printf('info%d@example.com', i),
  printf('http://www.example%d.com/', i), CASE WHEN i % 7 = 0 THEN printf('pics/p%d.jpg', i) END,
  CASE WHEN i % 7 = 0 THEN printf('http://www.example%d.com/', i) END,
  printf('Family business since %d.' || char(13, 10) || 'Open six days a week, friendly service and fair prices for the whole city.', 1950 + i % 70),
  'pizza shop hardware bakery repair', printf('sites/%06d.htm', i)
FROM n;
COMMIT;
SQL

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
