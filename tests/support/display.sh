# unused_display: prints an X display name (:N) that nothing listens on, neither as a socket file
# nor an abstract one, or fails when none is free. Sourced, not run.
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
