#!/usr/bin/env bash
# Search program benchmark: dranovexs per request against rg and grep on the same index, pinned to
# 1, 2 and 4 processors, unpinned, and unpinned on a busy machine; start-up on an empty index
# against a static header-only program; peak memory; requests per second through lighttpd against
# a fixed-page CGI. Every figure is a ratio to an anchor measured in the same run.
#
#   bench/cgi.sh [--build DIR] [--quick]
#
# Targets (PASS/MISS each), the query matching nothing, at 100k and 1M listings:
#   - dranovexs / `rg -F -i -m 50`: at most 0.9 pinned to 1 processor, 0.75 on 2, 0.5 on 4 and
#     unpinned (on a machine of 2 or 3 processors 0.75), 1.0 unpinned while one busy process runs
#     per other processor (the bench starts and stops them itself). Pinned rows choose among the
#     processors the bench may run on (taskset bench/cgi.sh ... is a smaller machine); a row that
#     needs more of them is left out.
#   - dranovexs / `LC_ALL=C grep -F -i -m 50`, unpinned: at most 0.25
#   - a request on an empty index: at most 2x the static program that only prints the header
#   - peak resident memory under 4 MB at 1M listings
#   - through lighttpd (wrk -t2 -c8), 10k listings: at least 0.8 of the fixed-page CGI's rate
#   - the word search (PATH_INFO /words) against the search's no-match request on the same index,
#     pinned to 1, 2 and 4 processors and unpinned, at 100k and 1M listings: two words that match
#     nothing at most 1.3x, one word that matches a third of the listings at most 2x; its peak
#     resident memory at 1M listings under 8 MB for start=1 and for start=10001; the word search
#     also pinned to 2 processors while each runs an endless loop
# Times are medians of runs taken in turn (bench_interleave: the commands alternate run by run,
# so a change in the machine's load falls on all alike); a pinned row uses the processors that
# were idlest just before it.
# Rates: each round starts a fresh lighttpd per program (a long-lived one slows down over
# minutes, for every program alike), the programs' order rotates from round to round, and the
# ratio is the median of the rounds' ratios. The query that matches early (its 50th match is
# within the first thousand lines) is measured for comparison, without a target.
# --quick: fewer runs and one short wrk round, for a look rather than a verdict.
set -uo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source=../scripts/lib/lighttpd.sh
source "$root/scripts/lib/lighttpd.sh"
"$root/scripts/install-deps" --bench

build=${PORVIK_BUILD_DIR:-$root/build}
runs=30
wrk_seconds=5
rounds=3
while (($#)); do
    case $1 in
    --build)
        build=$2
        shift 2
        ;;
    --quick)
        runs=9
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
for tool in rg wrk curl; do
    command -v "$tool" >/dev/null || missing+=("$tool")
done
[[ -x /usr/bin/time ]] || missing+=(time)
porvik_lighttpd_binary >/dev/null || missing+=(lighttpd)
if ((${#missing[@]})); then
    echo "missing: ${missing[*]} (scripts/install-deps --bench installs them)" >&2
    exit 1
fi

cmake --build "$build" --target dranovexs bench_cgi_header_only bench_cgi_fixed_page \
    bench_interleave >/dev/null || exit 1
bin=$(cd "$build/bin" && pwd)
dranovexs=$bin/dranovexs
interleave=$bin/bench_interleave

work=$(mktemp -d)
PORVIK_LIGHTTPD_PID=
busy_pids=()
stop_busy() {
    local pid
    for pid in "${busy_pids[@]}"; do kill "$pid" 2>/dev/null; done
    for pid in "${busy_pids[@]}"; do wait "$pid" 2>/dev/null; done
    busy_pids=()
}
trap 'stop_busy; porvik_lighttpd_stop; rm -rf "$work"' EXIT

largest=1000000
# --- the index: lines as the index writer produces them, from word lists by a hash of the row ---
# Titles are the web site or the name with the file number; details hold the contact rows with
# their prefixes and a cleaned description; about a third have a picture, some a picture link.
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
cpus=$(nproc)

# medians [-c CPUS] -- COMMAND... [-- COMMAND...]: one median time in seconds per command.
medians() { "$interleave" -n "$runs" -w 3 "$@"; }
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
ms() { awk -v s="$1" 'BEGIN { printf "%.2f", s * 1000 }'; }

report=()
target() { # DESCRIPTION VALUE OP LIMIT
    local v
    v=$(verdict "$2" "$3" "$4")
    report+=("$v  $1: $2 (target $3 $4)")
}
# The busy machine: one endless loop per processor but one, stopped by their process ids.
start_busy() {
    local i
    for ((i = 1; i < cpus; i++)); do
        awk 'BEGIN { for (;;) n++ }' &
        busy_pids+=($!)
    done
    sleep 0.5
}

for n in 100000 1000000; do
    mkdir -p "$work/index-$n"
    head -n "$n" "$work/listings.txt" >"$work/index-$n/porvik.txt"
done

# --- the query that matches nothing, per processor count: dranovexs against rg ---
# The processors this script may run on (all of them, or what taskset or a container allows):
# pinned rows choose among these, and a row that needs more of them than there are is left out.
allowed=$(awk '/^Cpus_allowed_list:/ { print $2 }' /proc/self/status | tr ',' '\n' |
    awk -F- '{ last = ($2 == "") ? $1 : $2; for (c = $1; c <= last; c++) printf "%d ", c }')
# idlest N: the N allowed processors that were idlest over a quarter of a second, as a list for
# -c. On a machine shared with other work, a pinned row then measures processors that are free.
idlest() {
    local before after
    before=$(grep '^cpu[0-9]' /proc/stat)
    sleep 0.25
    after=$(grep '^cpu[0-9]' /proc/stat)
    paste <(printf '%s\n' "$before") <(printf '%s\n' "$after") |
        awk -v allowed="$allowed" 'BEGIN { split(allowed, list, " "); for (i in list) ok[list[i]] = 1 }
            { k = NF / 2; cpu = substr($1, 4) } cpu in ok { print $(k + 5) + $(k + 6) - $5 - $6, cpu }' |
        sort -rn | head -n "$1" | awk '{ print $2 }' | paste -sd, -
}
# label | processors to pin to (blank: unpinned) | the limit of dranovexs / rg. Unpinned on a
# machine of fewer than 4 processors is the row of its own processor count, with its limit.
unpinned_limit=0.5
((cpus < 4)) && unpinned_limit=0.75
((cpus < 2)) && unpinned_limit=0.9
rows=("1 processor|1|0.9"
    "2 processors|2|0.75"
    "4 processors|4|0.5"
    "unpinned||$unpinned_limit"
    "unpinned, $((cpus - 1)) busy||1.0")
declare -A table
printf '\nquery matching nothing, median ms of %d runs each, taken in turn (%d processors):\n' \
    "$runs" "$cpus"
printf '%-22s %9s %9s %9s   %9s %9s %9s\n' "" "100k dx" "100k rg" "dx/rg" "1M dx" "1M rg" "dx/rg"
for row in "${rows[@]}"; do
    IFS='|' read -r label count limit <<<"$row"
    if [[ -n $count ]] && ((count > cpus)); then
        printf '%-22s left out: %d processors to run on\n' "$label" "$cpus"
        table[$label,100000]=- table[$label,1000000]=-
        report+=("SKIP  no match, $label: only $cpus processors to run on")
        continue
    fi
    [[ $label == *busy ]] && start_busy
    line=$(printf '%-22s' "$label")
    used=
    for n in 100000 1000000; do
        pin=
        [[ -n $count ]] && pin="-c $(idlest "$count")" && used+=" ${pin#-c }"
        cd "$work/index-$n" || exit 1
        export QUERY_STRING="q=${nothing// /+}"
        # shellcheck disable=SC2086
        mapfile -t t < <(medians $pin -- "$dranovexs" -- rg -F -i -m 50 "$nothing" porvik.txt)
        if ((${#t[@]} != 2)); then
            echo "the timing failed at $n listings, $label" >&2
            exit 1
        fi
        r=$(ratio "${t[0]}" "${t[1]}")
        table[$label,$n]=$r
        line+=$(printf ' %9s %9s %9s  ' "$(ms "${t[0]}")" "$(ms "${t[1]}")" "$r")
        target "no match, $n listings, $label: dranovexs / rg" "$r" "<=" "$limit"
    done
    [[ $label == *busy ]] && stop_busy
    printf '%s%s\n' "$line" "${used:+  processors$used}"
done

# --- the word search against the search's no-match request, per processor count ---
# "www" is in the title of every third listing (those named by their web site).
third='www'
declare -A words_table
printf '\nword search / the search matching nothing, median ms of %d runs each, taken in turn:\n' \
    "$runs"
printf '%-14s %9s %9s %9s %7s %7s   %9s %9s %9s %7s %7s\n' "" "100k dx" "2 words" "a third" \
    ratio ratio "1M dx" "2 words" "a third" ratio ratio
# The busy row here: pinned to 2 processors, each also running an endless loop.
word_rows=("${rows[@]:0:4}" "2 processors, busy|2|")
for row in "${word_rows[@]}"; do
    IFS='|' read -r label count _ <<<"$row"
    if [[ -n $count ]] && ((count > cpus)); then
        printf '%-14s left out: %d processors to run on\n' "$label" "$cpus"
        report+=("SKIP  word search, $label: only $cpus processors to run on")
        continue
    fi
    line=$(printf '%-14s' "${label/processors, busy/busy}")
    for n in 100000 1000000; do
        pin=
        [[ -n $count ]] && pin="-c $(idlest "$count")"
        if [[ $label == *busy ]]; then
            for cpu in $(tr , " " <<<"${pin#-c }"); do
                taskset -c "$cpu" awk 'BEGIN { for (;;) n++ }' &
                busy_pids+=($!)
            done
            sleep 0.5
        fi
        cd "$work/index-$n" || exit 1
        # shellcheck disable=SC2086
        mapfile -t t < <(medians $pin -- env QUERY_STRING="q=${nothing// /+}" "$dranovexs" \
            -- env PATH_INFO=/words QUERY_STRING="q=${nothing// /+}" "$dranovexs" \
            -- env PATH_INFO=/words QUERY_STRING="q=$third" "$dranovexs")
        if ((${#t[@]} != 3)); then
            echo "the word search timing failed at $n listings, $label" >&2
            exit 1
        fi
        r2=$(ratio "${t[1]}" "${t[0]}")
        r3=$(ratio "${t[2]}" "${t[0]}")
        words_table[$label,$n]="$r2 $r3"
        line+=$(printf ' %9s %9s %9s %7s %7s  ' "$(ms "${t[0]}")" "$(ms "${t[1]}")" \
            "$(ms "${t[2]}")" "$r2" "$r3")
        target "word search, two words matching nothing, $n listings, $label / the search" \
            "$r2" "<=" 1.3
        target "word search, one word matching a third, $n listings, $label / the search" \
            "$r3" "<=" 2
        [[ $label == *busy ]] && stop_busy
    done
    printf '%s\n' "$line"
done
cd "$work/index-1000000" || exit 1
for first in 1 10001; do
    kb=$(peak_kb env PATH_INFO=/words QUERY_STRING="q=$third&start=$first" "$dranovexs")
    printf 'word search, a third matching, 1M listings, start=%s: peak %s KB\n' "$first" "$kb"
    target "word search peak memory, 1M listings, start=$first, KB" "$kb" "<" 8192
done

# --- unpinned against grep, the early query, peak memory ---
printf '\n%-9s %-8s %10s %10s %10s %9s %9s %8s %8s\n' listings query "dx ms" "grep ms" "rg ms" \
    dx/grep dx/rg "dx KB" "rg KB"
for n in 100000 1000000; do
    cd "$work/index-$n" || exit 1
    for which in nothing early; do
        text=${!which}
        export QUERY_STRING="q=${text// /+}"
        mapfile -t t < <(medians -- "$dranovexs" -- grep -F -i -m 50 "$text" porvik.txt \
            -- rg -F -i -m 50 "$text" porvik.txt)
        dx_kb=$(peak_kb "$dranovexs")
        rg_kb=$(peak_kb rg -F -i -m 50 "$text" porvik.txt)
        over_grep=$(ratio "${t[0]}" "${t[1]}")
        printf '%-9s %-8s %10s %10s %10s %9s %9s %8s %8s\n' "$n" "$which" "$(ms "${t[0]}")" \
            "$(ms "${t[1]}")" "$(ms "${t[2]}")" "$over_grep" "$(ratio "${t[0]}" "${t[2]}")" \
            "$dx_kb" "$rg_kb"
        [[ $which == nothing ]] &&
            target "no match, $n listings, unpinned: dranovexs / grep" "$over_grep" "<=" 0.25
        [[ $n == 1000000 ]] && target "peak memory, $n listings, query $which, KB" "$dx_kb" "<" 4096
    done
done

# --- start-up: a request on an empty index against the static program printing the header ---
mkdir -p "$work/empty"
: >"$work/empty/porvik.txt"
cd "$work/empty" || exit 1
export QUERY_STRING="q=pizza"
mapfile -t t < <(medians -- "$dranovexs" -- "$bin/bench_cgi_header_only")
startup=$(ratio "${t[0]}" "${t[1]}")
printf '\nempty index: dranovexs %s ms, header-only program %s ms, ratio %s\n' \
    "$(ms "${t[0]}")" "$(ms "${t[1]}")" "$startup"
target "empty index, dranovexs / header-only program" "$startup" "<=" 2

# --- through lighttpd: requests per second at 8 connections, 10k listings ---
site=$work/site
mkdir -p "$site"
head -n 10000 "$work/listings.txt" >"$site/porvik.txt"
# serve_rate PATH: starts a fresh lighttpd, prints wrk's rate for PATH, stops it.
serve_rate() {
    local attempt candidate port=
    for ((attempt = 0; attempt < 10; attempt++)); do
        candidate=$((20000 + RANDOM % 40000))
        porvik_port_in_use "$candidate" && continue
        rm -rf "$work/server"
        porvik_lighttpd_setup "$work/server" "$candidate" "$site" "$dranovexs" \
            "$bin/bench_cgi_fixed_page" || return 1
        porvik_lighttpd_start "$work/server"
        case $? in
        0) port=$candidate && break ;;
        3) continue ;;
        *) return 1 ;;
        esac
    done
    [[ -n $port ]] || return 1
    wrk -t2 -c8 -d"${wrk_seconds}s" "http://127.0.0.1:$port$1" | awk '/^Requests\/sec:/ { print $2 }'
    porvik_lighttpd_stop
}
paths=(/cgi-bin/bench_cgi_fixed_page "/cgi-bin/dranovexs?q=${nothing// /+}"
    "/cgi-bin/dranovexs?q=${early// /+}")
shares_nothing=() shares_early=()
printf '\nthrough lighttpd, wrk -t2 -c8 -d%ss, a fresh server per program and round, 10000 listings:\n' \
    "$wrk_seconds"
for ((round = 0; round < rounds; round++)); do
    declare -A rate=()
    for ((k = 0; k < 3; k++)); do
        p=${paths[(k + round) % 3]}
        rate[$p]=$(serve_rate "$p") || {
            echo "lighttpd did not serve $p" >&2
            exit 1
        }
    done
    fixed=${rate[${paths[0]}]}
    shares_nothing+=("$(ratio "${rate[${paths[1]}]}" "$fixed")")
    shares_early+=("$(ratio "${rate[${paths[2]}]}" "$fixed")")
    printf '  round %d: fixed page %s req/s, nothing %s (%s), early %s (%s)\n' "$((round + 1))" \
        "$fixed" "${rate[${paths[1]}]}" "${shares_nothing[-1]}" "${rate[${paths[2]}]}" \
        "${shares_early[-1]}"
done
median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
share_nothing=$(median "${shares_nothing[@]}")
share_early=$(median "${shares_early[@]}")
printf '  median share of the fixed page: nothing %s, early %s\n' "$share_nothing" "$share_early"
target "lighttpd, 10000 listings, query nothing, dranovexs rate / fixed-page rate" "$share_nothing" ">=" 0.8
target "lighttpd, 10000 listings, query early, dranovexs rate / fixed-page rate" "$share_early" ">=" 0.8

printf '\nratio dranovexs / rg, query matching nothing:\n'
printf '  %-22s %6s %6s\n' processors 100k 1M
for row in "${rows[@]}"; do
    IFS='|' read -r label _ <<<"$row"
    printf '  %-22s %6s %6s\n' "$label" "${table[$label,100000]}" "${table[$label,1000000]}"
done
printf '\n'
printf '%s\n' "${report[@]}"
