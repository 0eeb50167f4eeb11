# Starting scripts/serve for the tests that browse the preview, shared by them.
# shellcheck shell=bash
#
# The caller sets serve (scripts/serve), program (dranovexs) and work (a private folder holding
# run/, private, and tmp/).

# serve_on_port PORT SITE: starts scripts/serve for SITE on PORT and sets serve_pid; returns 0
# once its first line is out. Else serve_pid is cleared, serve_status holds its exit status (3:
# the port was taken, so another may be tried), what it said is in $work/serve.out, and it
# returns 1.
serve_on_port() {
    local port=$1 site=$2 tries
    XDG_RUNTIME_DIR=$work/run TMPDIR=$work/tmp DRANOVEXS=$program \
        "$serve" --port "$port" "$site" >"$work/serve.out" 2>&1 &
    serve_pid=$!
    for ((tries = 0; tries < 1000; tries++)); do
        grep -q '^Serving ' "$work/serve.out" && return 0
        kill -0 "$serve_pid" 2>/dev/null || break
        sleep 0.02
    done
    wait "$serve_pid"
    serve_status=$?
    serve_pid=
    return 1
}
