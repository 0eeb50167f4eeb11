# Shared by the benchmarks of porvik's commands, sourced from the top of the checkout:
# porvik_bench_setup DEFAULT_RUNS [build-folder] [listings] [runs] installs the benchmark tools,
# builds porvik and sets build, listings, runs, porvik (its absolute path), work (a temporary
# folder removed at exit) and db (the database path in it); porvik runs without a display and
# with a private settings folder, so no login password is asked.

porvik_bench_setup() {
    local default_runs=$1
    shift
    scripts/install-deps --bench
    build=${1:-build}
    listings=${2:-100000}
    runs=${3:-$default_runs}
    cmake --build "$build" --target porvik >/dev/null
    porvik=$(cd "$build/bin" && pwd)/porvik
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    db="$work/porvik.db"
    export XDG_CONFIG_HOME="$work/config" QT_QPA_PLATFORM=offscreen
}
