#!/usr/bin/env bash
# The private PostgreSQL server of a test run: started once before the tests that need it and
# stopped after them (ctest fixture pg_server).
#   pg_cluster.sh start DIR   a new cluster in DIR/data, its socket in DIR (no TCP port),
#                             fsync off; a superuser role named as the user running the tests
#   pg_cluster.sh stop DIR    stops it and removes DIR
#   pg_cluster.sh kill DIR    ends the server at once, as a crash would (the data stays)
#   pg_cluster.sh resume DIR  starts the killed server again on its data
# initdb refuses to run as root, so as root the server runs as the postgres system user.
# Exits 0 when the server tools are missing (the server cases then skip, saying why).
set -euo pipefail
action=$1
dir=$2
bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1 || true)
if [[ -z $bin || ! -x $bin/initdb ]]; then
    echo "pg_cluster: no PostgreSQL server installed; the server cases will skip" >&2
    exit 0
fi
as_server=()
if [[ $(id -u) -eq 0 ]]; then
    as_server=(runuser -u postgres --)
fi
me=$(id -un)

start_server() {
    "${as_server[@]}" "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -o \
        "-k $dir -c listen_addresses='' -c fsync=off -c full_page_writes=off -c max_connections=200" \
        start >/dev/null || { cat "$dir/server.log" >&2; exit 1; }
}

case $action in
    start)
        if [[ -S $dir/.s.PGSQL.5432 ]]; then  # left running by an interrupted run
            "${as_server[@]}" "$bin/pg_ctl" -D "$dir/data" -m immediate stop >/dev/null 2>&1 || true
        fi
        rm -rf "$dir"
        mkdir -p "$dir"
        [[ ${#as_server[@]} -gt 0 ]] && chown postgres: "$dir"
        chmod 700 "$dir"
        "${as_server[@]}" "$bin/initdb" -D "$dir/data" -A trust -U postgres -E UTF8 \
            --locale=C.UTF-8 >"$dir/initdb.log" 2>&1 || { cat "$dir/initdb.log" >&2; exit 1; }
        # One role logs in with a password (the password cases); everyone else is trusted.
        printf 'local all porvik_pw scram-sha-256\nlocal all all trust\n' |
            "${as_server[@]}" tee "$dir/data/pg_hba.conf" >/dev/null
        start_server
        # The socket folder is the server's own; the tests reach it through its socket.
        chmod 755 "$dir"
        "$bin/psql" -X -q -h "$dir" -U postgres -d postgres \
            -c "CREATE ROLE \"$me\" SUPERUSER LOGIN" >/dev/null 2>&1 || true
        "$bin/psql" -X -q -h "$dir" -U postgres -d postgres \
            -c "CREATE ROLE porvik_pw SUPERUSER LOGIN PASSWORD 'pw-of-the-tests'" >/dev/null
        echo "pg_cluster: server running, socket in $dir"
        ;;
    kill)
        "${as_server[@]}" "$bin/pg_ctl" -D "$dir/data" -m immediate stop >/dev/null
        ;;
    resume)
        start_server
        ;;
    stop)
        [[ -d $dir/data ]] && "${as_server[@]}" "$bin/pg_ctl" -D "$dir/data" -m fast stop >/dev/null 2>&1 || true
        rm -rf "$dir"
        ;;
esac
