#!/usr/bin/env bash
# Runs a fuzz target for a bounded time (PORVIK_FUZZ_SECONDS, default 60) over a copy of the
# seed corpus; a failing input is kept in the current folder. PORVIK_FUZZ_RSS_MB (default 2048)
# and PORVIK_FUZZ_MAX_LEN (default 8192) set the memory limit and the longest input.
#   run_fuzz.sh FUZZER SEED_FOLDER
set -euo pipefail
fuzzer=$1
seeds=$2
seconds=${PORVIK_FUZZ_SECONDS:-60}
corpus=$(mktemp -d)
trap 'rm -rf "$corpus"' EXIT
cp -R "$seeds"/. "$corpus"/
exec "$fuzzer" -max_total_time="$seconds" -timeout=20 -rss_limit_mb="${PORVIK_FUZZ_RSS_MB:-2048}" \
    -max_len="${PORVIK_FUZZ_MAX_LEN:-8192}" \
    -print_final_stats=1 -artifact_prefix="$PWD/" "$corpus"
