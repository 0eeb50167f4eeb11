# The X display helpers of the window tests, sourced, not run.
# unused_display: prints an X display name (:N) that nothing listens on, neither as a socket file
# nor an abstract one, or fails when none is free.
unused_display() {
    local n
    for n in $(seq 4242 4300); do
        if [[ ! -e /tmp/.X11-unix/X$n ]] && ! grep -q "/tmp/.X11-unix/X$n\$" /proc/net/unix; then
            echo ":$n"
            return 0
        fi
    done
    return 1
}

# editor_among ID...: prints the first of the X windows ID... that is porvik's editor (561 pixels
# wide; the splash window may carry the same title for a moment), or fails when none is.
editor_among() {
    local id
    for id in "$@"; do
        xdotool getwindowgeometry --shell "$id" 2>/dev/null | grep -qx WIDTH=561 &&
            { echo "$id"; return; }
    done
    false
}
