# Checks for the end-to-end scripts: `fail` counts a failed check and goes on, `finish_checks`
# ends the script with the count. Sourced, not run.

failures=0

# fail MESSAGE...: one failed check, named on standard error.
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# finish_checks SUMMARY: exits 1 naming how many checks failed, else prints SUMMARY.
finish_checks() {
    if ((failures > 0)); then
        echo "$failures check(s) failed" >&2
        exit 1
    fi
    echo "$1"
}
