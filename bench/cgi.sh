#!/usr/bin/env bash
# Search program benchmark: dranovexs per request against grep and rg on the same index, start-up on
# an empty index against a static header-only program, peak memory, and requests per second
# through lighttpd against a fixed-page CGI. Every figure is a ratio to an anchor of the same run.
#
#   bench/cgi.sh [--build DIR] [--sizes "10000 100000 1000000"] [--quick]
#
# Targets (PASS/MISS each):
#   - query that matches nothing, at 100k and 1M listings: no slower than `rg -F -i -m 50`, and
#     at least 4x faster than `LC_ALL=C grep -F -i -m 50`
#   - a request on an empty index: at most 2x the static program that only prints the header
#   - peak resident memory under 8 MB at 1M listings
#   - through lighttpd (wrk -t2 -c8 -d5s), 10k listings: at least 80% of the fixed-page CGI's rate
# The query that matches early (its 50th match is within the first thousand lines) is
# measured and printed for comparison, without a target.
# Times are the best of the runs (hyperfine's minimum, after warm-up) and rates the best of
# several wrk rounds taken in turn with the anchor, so load from other work on the machine
# disturbs the ratios as little as possible.
# --quick: fewer runs, one 2-second wrk round, for a look rather than a verdict.
set -uo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source=../scripts/lib/lighttpd.sh
source "$root/scripts/lib/lighttpd.sh"
"$root/scripts/install-deps" --bench

build=${PORVIK_BUILD_DIR:-$root/build}
sizes="10000 100000 1000000"
runs=20
wrk_seconds=5
rounds=3
while (($#)); do
    case $1 in
    --build)
        build=$2
        shift 2
        ;;
    --sizes)
        sizes=$2
        shift 2
        ;;
    --quick)
        runs=5
        wrk_seconds=2
        rounds=1
        shift
        ;;
    *)
        sed -n '2,/^set /{/^set /d;s/^# \{0,1\}//;p}' "${BASH_SOURCE[0]}" >&2
        exit 2
        ;;
    esac
done

missing=()
for tool in hyperfine rg wrk curl; do
    command -v "$tool" >/dev/null || missing+=("$tool")
done
[[ -x /usr/bin/time ]] || missing+=(time)
porvik_lighttpd_binary >/dev/null || missing+=(lighttpd)
if ((${#missing[@]})); then
    echo "missing: ${missing[*]} (scripts/install-deps --bench installs them)" >&2
    exit 1
fi

cmake --build "$build" --target dranovexs bench_cgi_header_only bench_cgi_fixed_page >/dev/null ||
    exit 1
bin=$(cd "$build/bin" && pwd)
dranovexs=$bin/dranovexs

work=$(mktemp -d)
PORVIK_LIGHTTPD_PID=
trap 'porvik_lighttpd_stop; rm -rf "$work"' EXIT

# --- the index: lines as the index writer produces them, from word lists by a hash of the row ---
# Titles are the web site or the name with the file number; details hold the contact rows with
# their prefixes and a cleaned description; about a third have a picture, some a picture link.
largest=0
for n in $sizes; do ((n > largest)) && largest=$n; done
echo "Generating $largest listings..."
awk -v count="$largest" 'BEGIN {
    nf = split("Anna Ben Carla Dmitri Elena Farid Grace Hiro Ines Jonas Kemal Lucia Mateo Nora", first, " ")
    nl = split("Adams Baker Chen Dubois Evans Fischer Garcia Hughes Ivanova Jensen Kowalski Lopez Moreau", last, " ")
    nt = split("Pizza|Hardware|Bakery|Auto Repair|Florist|Dental Care|Books|Shoe Repair|Plumbing|Coffee|Tailor|Pet Grooming|Printing|Yoga|Caf\351|Travel|Insurance|Locksmith", trade, "|")
    nk = split("Shop|Center|Studio|Works|Company|Brothers|Outlet|Service|Group", kind, "|")
    ns = split("Main Street|Oak Avenue|Peachtree Road|Mill Lane|River Drive|Church Street|College Avenue|Pine Court", street, "|")
    nc = split("Athens|Macon|Savannah|Augusta|Columbus|Rome|Albany|Valdosta", city, "|")
    nd = split("Family owned and operated since the early days of the neighbourhood.|We offer friendly service and fair prices for the whole city.|Open six days a week, late on Fridays.|Free estimates, call ahead for an appointment.|Parking behind the building, entrance on the side street.|Gift certificates available all year round.|Ask about our discounts for seniors and students.", sentence, "|")
    for (i = 1; i <= count; i++) {
        h = (i * 2654435761) % 4294967296
        fileno = 100000 + i
        t = trade[h % nt + 1]; k = kind[int(h / 7) % nk + 1]
        name = t " " k
        title = (h % 3 == 0) ? "www." tolower(last[int(h / 11) % nl + 1]) "-" tolower(substr(t, 1, 4)) ".com" : name
        url = (h % 5 == 0) ? "../nosite.htm" : "sites/" fileno ".htm"
        d = "CONTACT: " first[int(h / 13) % nf + 1] " " last[int(h / 17) % nl + 1] "<br>"
        d = d (h % 900 + 10) " " street[int(h / 19) % ns + 1] "<br>"
        if (h % 4 == 0) d = d "Suite " (h % 40 + 1) "<br>"
        d = d city[int(h / 23) % nc + 1] "  GA  " (30000 + h % 2000) "<br>"
        d = d "TEL.(" (400 + h % 300) ") 555-" sprintf("%04d", h % 10000) "<br>"
        if (h % 3 == 1) d = d "FAX.(" (400 + h % 300) ") 555-" sprintf("%04d", (h + 1) % 10000) "<br>"
        if (h % 6 == 2) d = d "TEL.(" (400 + h % 300) ") 555-" sprintf("%04d", (h + 7) % 10000) "<br>"
        desc = sentence[int(h / 29) % nd + 1]
        if (h % 2) desc = desc " " sentence[int(h / 31) % nd + 1]
        d = d desc "<br>"
        g = ""
        if (h % 3 == 0) g = "<img align = right border=0 height=100 width=100 src=\"pics/" fileno ".jpg\">"
        if (h % 7 == 0) g = "<a href=\"pics/" fileno "-big.jpg\">" g "</a>"
        kw = tolower(t) " " tolower(k) " " tolower(city[int(h / 23) % nc + 1])
        printf "T:%s - %dU:%sD:%sG:%sK:%s</ul><p><hr><p>\r\n", title, fileno, url, d, g, kw
    }
}' >"$work/listings.txt"

# The search requests, as the web server would start them; everything runs in the index folder.
export LC_ALL=C REQUEST_METHOD=GET SERVER_NAME=localhost SERVER_PORT=80 SCRIPT_NAME=/cgi-bin/dranovexs
nothing='zebra lounge'
early='pizza'

# hyperfine_best COMMAND...: prints the best time of each command in seconds, one a line.
hyperfine_best() {
    local csv=$work/hyperfine.csv
    hyperfine -N -i --output=pipe --warmup 3 --min-runs "$runs" --style none \
        --export-csv "$csv" "$@" >/dev/null 2>&1 || return 1
    awk -F, 'NR == 1 { for (f = 1; f <= NF; f++) if ($f == "min") col = f }
             NR > 1 { print $col }' "$csv"
}
# peak_kb COMMAND...: the highest peak resident memory of three runs, in KB.
peak_kb() {
    local run
    for run in 1 2 3; do
        /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -n 1
    done | sort -n | tail -n 1
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
verdict() { awk -v v="$1" -v op="$2" -v t="$3" 'BEGIN {
    ok = (op == "<=") ? v <= t : (op == ">=") ? v >= t : v < t
    print ok ? "PASS" : "MISS" }'; }
ms() { awk -v s="$1" 'BEGIN { printf "%.3f ms", s * 1000 }'; }

report=()
target() { # DESCRIPTION VALUE OP LIMIT
    local v
    v=$(verdict "$2" "$3" "$4")
    report+=("$v  $1: $2 (target $3 $4)")
}

printf '\n%-9s %-8s %12s %12s %12s %9s %9s %8s %8s %8s\n' listings query dranovexs grep rg \
    grep/dx dx/rg "dx KB" "grep KB" "rg KB"
for n in $sizes; do
    dir=$work/index-$n
    mkdir -p "$dir"
    head -n "$n" "$work/listings.txt" >"$dir/porvik.txt"
    cd "$dir" || exit 1
    for which in nothing early; do
        text=${!which}
        export QUERY_STRING="q=${text// /+}"
        mapfile -t times < <(hyperfine_best \
            "$dranovexs" \
            "grep -F -i -m 50 '$text' porvik.txt" \
            "rg -F -i -m 50 '$text' porvik.txt")
        if ((${#times[@]} != 3)); then
            echo "hyperfine failed at $n listings, query $which" >&2
            exit 1
        fi
        dx_kb=$(peak_kb "$dranovexs")
        grep_kb=$(peak_kb grep -F -i -m 50 "$text" porvik.txt)
        rg_kb=$(peak_kb rg -F -i -m 50 "$text" porvik.txt)
        over_grep=$(ratio "${times[1]}" "${times[0]}")
        over_rg=$(ratio "${times[0]}" "${times[2]}")
        printf '%-9s %-8s %12s %12s %12s %9s %9s %8s %8s %8s\n' "$n" "$which" \
            "$(ms "${times[0]}")" "$(ms "${times[1]}")" "$(ms "${times[2]}")" \
            "$over_grep" "$over_rg" "$dx_kb" "$grep_kb" "$rg_kb"
        if [[ $which == nothing && ($n == 100000 || $n == 1000000) ]]; then
            target "no match, $n listings, grep time / dranovexs time" "$over_grep" ">=" 4
            target "no match, $n listings, dranovexs time / rg time" "$over_rg" "<=" 1
        fi
        if [[ $n == 1000000 ]]; then
            target "peak memory, $n listings, query $which, KB" "$dx_kb" "<" 8192
        fi
    done
done

# --- start-up: a request on an empty index against the static program printing the header ---
mkdir -p "$work/empty"
: >"$work/empty/porvik.txt"
cd "$work/empty" || exit 1
export QUERY_STRING="q=pizza"
mapfile -t times < <(hyperfine_best "$dranovexs" "$bin/bench_cgi_header_only")
startup=$(ratio "${times[0]}" "${times[1]}")
printf '\nempty index: dranovexs %s, header-only program %s, ratio %s\n' \
    "$(ms "${times[0]}")" "$(ms "${times[1]}")" "$startup"
target "empty index, dranovexs time / header-only program time" "$startup" "<=" 2

# --- through lighttpd: requests per second at 8 connections, 10k listings ---
site=$work/site
mkdir -p "$site"
head -n 10000 "$work/listings.txt" >"$site/porvik.txt"
port=
for ((attempt = 0; attempt < 10; attempt++)); do
    candidate=$((20000 + RANDOM % 40000))
    porvik_port_in_use "$candidate" && continue
    rm -rf "$work/server"
    porvik_lighttpd_setup "$work/server" "$candidate" "$site" "$dranovexs" \
        "$bin/bench_cgi_fixed_page" || exit 1
    porvik_lighttpd_start "$work/server"
    case $? in
    0) port=$candidate && break ;;
    3) continue ;;
    *) exit 1 ;;
    esac
done
[[ -n $port ]] || {
    echo "no free port for lighttpd" >&2
    exit 1
}
rate() {
    wrk -t2 -c8 -d"${wrk_seconds}s" "http://127.0.0.1:$port$1" | awk '/^Requests\/sec:/ { print $2 }'
}
best_rate() { # NAME PATH: keeps the best rate of NAME in best_NAME
    local got name=best_$1
    got=$(rate "$2")
    [[ -n $got ]] || got=0
    if [[ -z ${!name:-} ]] || awk -v a="$got" -v b="${!name}" 'BEGIN { exit !(a > b) }'; then
        printf -v "$name" '%s' "$got"
    fi
}
best_fixed='' best_nothing='' best_early=''
for ((round = 0; round < rounds; round++)); do
    best_rate fixed /cgi-bin/bench_cgi_fixed_page
    best_rate nothing "/cgi-bin/dranovexs?q=${nothing// /+}"
    best_rate early "/cgi-bin/dranovexs?q=${early// /+}"
done
printf '\nthrough lighttpd, wrk -t2 -c8 -d%ss, best of %d rounds, 10000 listings:\n' \
    "$wrk_seconds" "$rounds"
printf '  fixed-page CGI        %10s req/s\n' "$best_fixed"
for which in nothing early; do
    name=best_$which
    share=$(ratio "${!name}" "$best_fixed")
    printf '  dranovexs, %-9s  %10s req/s  (%s of the fixed page)\n' "$which" "${!name}" "$share"
    target "lighttpd, 10000 listings, query $which, dranovexs rate / fixed-page rate" \
        "$share" ">=" 0.8
done

printf '\n'
printf '%s\n' "${report[@]}"
