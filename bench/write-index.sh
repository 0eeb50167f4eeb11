#!/usr/bin/env bash
# Write-index benchmark: builds a database of realistic listings, then times `porvik write-index`
# against `sqlite3 DB 'select * from porvik'` in the same run (best of N each) and prints the
# ratio and the peak memory of both. Targets: ratio at most 1.5, porvik's peak under 32 MB.
#   bench/write-index.sh [build-folder] [listings] [runs]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
listings=${2:-100000}
runs=${3:-5}
cmake --build "$build" --target porvik >/dev/null
porvik=$(cd "$build/bin" && pwd)/porvik
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
db="$work/porvik.db"
export XDG_CONFIG_HOME="$work/config" QT_QPA_PLATFORM=offscreen  # no login password asked

# Listings built from word lists by a hash of the row number: varied names, addresses, phone
# numbers, descriptions of 100 to 400 characters, keywords; some fields without value.
sqlite3 "$db" <<SQL
CREATE TABLE porvik (FILENO TEXT, NATLORGCOD TEXT, NAME TEXT, CONTACT TEXT, ADDRESS1 TEXT,
  ADDRESS2 TEXT, CITY TEXT, STATE TEXT, ZIP TEXT, DP TEXT, CARID TEXT, DAYNO TEXT, FAXNO TEXT,
  NIGHTNO TEXT, EMAIL TEXT, WEBSITE TEXT, GRAPHICS TEXT, GRAP_LINK TEXT, Description TEXT,
  Keywords TEXT, URL TEXT);
BEGIN;
WITH RECURSIVE
  n(i, h) AS (SELECT 1, 2654435761 % 4294967296
              UNION ALL SELECT i + 1, ((i + 1) * 2654435761) % 4294967296 FROM n
              WHERE i < $listings),
  w(first, last, kind, trade, street, city, sentence) AS (SELECT
    json('["Anna","Ben","Carla","Dmitri","Elena","Farid","Grace","Hiro","Ines","Jonas","Kemal","Lucia"]'),
    json('["Adams","Baker","Chen","Dubois","Evans","Fischer","Garcia","Hughes","Ivanova","Jensen","Kowalski","Lopez","Moreau"]'),
    json('["Shop","Center","Studio","Works","Company","Brothers","Outlet","Service","Group"]'),
    json('["Pizza","Hardware","Bakery","Auto Repair","Florist","Dental Care","Book","Shoe Repair","Plumbing","Coffee","Tailor","Pet Grooming","Printing","Yoga"]'),
    json('["Main Street","Oak Avenue","Peachtree Road","Mill Lane","River Drive","Church Street","College Avenue","Pine Court"]'),
    json('["Athens","Macon","Savannah","Augusta","Columbus","Rome","Albany","Valdosta"]'),
    json('["Family owned and operated since the early days of the neighbourhood.",
           "We offer friendly service and fair prices for the whole city.",
           "Open six days a week, late on Fridays.",
           "Free estimates, call ahead for an appointment.",
           "Parking behind the building, entrance on the side street.",
           "Gift cards available at the counter and by telephone.",
           "Ask about our weekly specials and seasonal offers.",
           "Serving homes and businesses across the county."]'))
INSERT INTO porvik
SELECT printf('%06d', i), printf('%05d', h % 977),
  json_extract(trade, '\$[' || (h % 14) || ']') || ' ' || json_extract(kind, '\$[' || (h / 14 % 9) || ']')
    || CASE WHEN h % 3 = 0 THEN ' of ' || json_extract(city, '\$[' || (h / 7 % 8) || ']') ELSE '' END,
  json_extract(first, '\$[' || (h / 3 % 12) || ']') || ' ' || json_extract(last, '\$[' || (h / 5 % 13) || ']'),
  (h / 11 % 9000 + 1) || ' ' || json_extract(street, '\$[' || (h / 13 % 8) || ']'),
  CASE WHEN h % 5 = 0 THEN 'Suite ' || (h / 17 % 400 + 100) END,
  json_extract(city, '\$[' || (h / 7 % 8) || ']'), 'GA', printf('%05d', 30000 + h / 19 % 2000),
  'D' || (h % 90), 'C' || (h % 70),
  printf('%s-555-%04d', CASE WHEN h % 4 = 0 THEN '404' ELSE '706' END, h / 23 % 10000),
  CASE WHEN h % 2 = 0 THEN printf('706-556-%04d', h / 29 % 10000) END,
  CASE WHEN h % 3 = 1 THEN printf('706-557-%04d', h / 31 % 10000) END,
  CASE WHEN h % 6 <> 0 THEN printf('info%d@example%d.com', i, h % 500) END,
  CASE WHEN h % 4 = 1 THEN printf('www.example%d.com', i) END,
  CASE WHEN h % 7 = 0 THEN printf('pics/p%d.jpg', i) END,
  CASE WHEN h % 7 = 0 THEN printf('http://www.example%d.com/', i) END,
  substr(json_extract(sentence, '\$[' || (h % 8) || ']') || char(13, 10) ||
         json_extract(sentence, '\$[' || (h / 8 % 8) || ']') || ' ' ||
         json_extract(sentence, '\$[' || (h / 64 % 8) || ']') || ' ' ||
         json_extract(sentence, '\$[' || (h / 512 % 8) || ']') || ' ' ||
         json_extract(sentence, '\$[' || (h / 4096 % 8) || ']') || ' ' ||
         json_extract(sentence, '\$[' || (h / 32768 % 8) || ']') || ' ' ||
         json_extract(sentence, '\$[' || (h / 262144 % 8) || ']') || ' ' ||
         json_extract(sentence, '\$[' || (h / 2097152 % 8) || ']'), 1, 100 + h % 301),
  lower(json_extract(trade, '\$[' || (h % 14) || ']')) || ', ' ||
    lower(json_extract(kind, '\$[' || (h / 14 % 9) || ']')) || ', ' ||
    lower(json_extract(city, '\$[' || (h / 7 % 8) || ']')) || ', open late',
  CASE WHEN h % 3 <> 2 THEN printf('http://www.porvik.example/sites/%06d.htm', i) END
FROM n, w;
COMMIT;
SQL
echo "database: $listings listings, $(du -h "$db" | cut -f1)"

# best_ms COMMAND...: the shortest wall time of $runs runs, in milliseconds.
best_ms() {
    local best= start end ms
    for ((r = 0; r < runs; r++)); do
        start=$(date +%s%N)
        "$@" >/dev/null 2>&1
        end=$(date +%s%N)
        ms=$(((end - start) / 1000000))
        if [[ -z $best || $ms -lt $best ]]; then best=$ms; fi
    done
    echo "$best"
}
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
