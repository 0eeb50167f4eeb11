# Shared by the benchmarks, sourced from the top of the checkout:
# bench_setup TARGET DEFAULT_LISTINGS [build-folder] [listings] installs the benchmark tools,
# builds TARGET and sets build, listings, work (a temporary folder removed at exit) and db (the
# database path in it).
# porvik_bench_setup DEFAULT_RUNS [build-folder] [listings] [runs] does so for porvik (100,000
# listings unless told) and also sets runs and porvik (its absolute path); porvik runs without a
# display and with a private settings folder, so no login password is asked.
# best_ms COMMAND... prints the shortest wall time of $runs runs of COMMAND, in milliseconds.

bench_setup() {
    local target=$1 default_listings=$2
    shift 2
    scripts/install-deps --bench
    build=${1:-build}
    listings=${2:-$default_listings}
    cmake --build "$build" --target "$target" >/dev/null
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    db="$work/porvik.db"
}

porvik_bench_setup() {
    local default_runs=$1
    shift
    bench_setup porvik 100000 "$@"
    runs=${3:-$default_runs}
    porvik=$(cd "$build/bin" && pwd)/porvik
    export XDG_CONFIG_HOME="$work/config" QT_QPA_PLATFORM=offscreen
}

# The untimed step before each run of best_ms; a benchmark redefines it to start each run afresh.
before_run() { :; }

# best_ms COMMAND...: the shortest wall time of $runs runs of COMMAND (its output dropped), each
# after before_run, in milliseconds.
best_ms() {
    local best= start end ms r
    for ((r = 0; r < runs; r++)); do
        before_run
        start=$(date +%s%N)
        "$@" >/dev/null 2>&1
        end=$(date +%s%N)
        ms=$(((end - start) / 1000000))
        if [[ -z $best || $ms -lt $best ]]; then best=$ms; fi
    done
    echo "$best"
}
