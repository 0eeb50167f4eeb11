#!/usr/bin/env bash
# Deploy over ssh, end to end: a private sshd on the loopback (its own configuration, host key
# and a throwaway client key) receives `porvik deploy` into the document root of a second
# lighttpd. Publish, deploy, edit one listing, publish, deploy again: rsync sends only the
# changed page, newsites.htm and porvik.txt, and every address of the site answers on the
# server with the bytes the preview of the published folder serves. email.txt and the database
# never reach the server; --dry-run changes nothing on either side; the orphaned page goes only
# with --delete-orphans; a server that does not answer is exit 1 with rsync's reason.
#
#   deploy_ssh.sh PORVIK DRANOVEXS LIGHTTPD_LIB MAKE_DIRECTORY_SCRIPT
# Exit status: 0 passed, 1 failed, 77 skipped (sshd, rsync, lighttpd or curl missing).
set -uo pipefail
# shellcheck source=../support/checks.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/checks.sh"

usage="usage: deploy_ssh.sh PORVIK DRANOVEXS LIGHTTPD_LIB MAKE_DIRECTORY_SCRIPT"
porvik=${1:?$usage}
program=${2:?$usage}
# shellcheck source=../../scripts/lib/lighttpd.sh
source "${3:?$usage}"
# shellcheck source=../../bench/lib/make-directory.sh
source "${4:?$usage}"
sshd=/usr/sbin/sshd
[[ -x $sshd ]] || { echo "SKIP: sshd is not installed (openssh-server)"; exit 77; }
for tool in rsync ssh ssh-keygen curl sqlite3; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
porvik_lighttpd_binary >/dev/null || { echo "SKIP: lighttpd is not installed"; exit 77; }

work=$(mktemp -d)
sshd_pid=
web_pid=
preview_pid=
finish() {
    [[ -n $sshd_pid ]] && kill -TERM "$sshd_pid" 2>/dev/null && wait "$sshd_pid" 2>/dev/null
    local pid
    for pid in "$web_pid" "$preview_pid"; do
        [[ -n $pid ]] && PORVIK_LIGHTTPD_PID=$pid porvik_lighttpd_stop
    done
    rm -rf "$work"
}
trap finish EXIT
cd "$work" || exit 1
export XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data TMPDIR=$work/tmp
mkdir -p tmp docroot ssh

# A port nothing answers on.
free_port() {
    local port
    for ((attempt = 0; attempt < 50; attempt++)); do
        port=$((20000 + RANDOM % 40000))
        porvik_port_in_use "$port" || { echo "$port"; return 0; }
    done
    return 1
}

# --- the ssh server: its own host key, configuration and authorised throwaway key ---
ssh-keygen -q -t ed25519 -N '' -f ssh/host_key || exit 1
ssh-keygen -q -t ed25519 -N '' -f ssh/client_key || exit 1
cp ssh/client_key.pub ssh/authorized_keys
chmod 600 ssh/authorized_keys
# sshd run as root wants its privilege separation folder, which the service makes at boot.
[[ $(id -u) -ne 0 || -d /run/sshd ]] || mkdir -p /run/sshd
# Starts sshd on a free port (another one when the port is taken meanwhile); sets ssh_port.
start_sshd() {
    local attempt tries
    for ((attempt = 0; attempt < 10; attempt++)); do
        ssh_port=$(free_port) || break
        cat >ssh/sshd_config <<EOF
Port $ssh_port
ListenAddress 127.0.0.1
HostKey $work/ssh/host_key
PidFile $work/ssh/sshd.pid
AuthorizedKeysFile $work/ssh/authorized_keys
AuthenticationMethods publickey
PasswordAuthentication no
KbdInteractiveAuthentication no
UsePAM no
StrictModes no
PermitRootLogin prohibit-password
AllowUsers $(id -un)
EOF
        "$sshd" -D -e -f ssh/sshd_config 2>ssh/sshd.log &
        sshd_pid=$!
        for ((tries = 0; tries < 250; tries++)); do
            porvik_port_in_use "$ssh_port" && return 0
            kill -0 "$sshd_pid" 2>/dev/null || break
            sleep 0.02
        done
        kill -TERM "$sshd_pid" 2>/dev/null
        wait "$sshd_pid" 2>/dev/null
        sshd_pid=
        grep -q 'Address already in use' ssh/sshd.log || break
    done
    echo "sshd did not start:"
    cat ssh/sshd.log
    return 1
}
start_sshd || exit 1
# The user's own ssh set-up, as rsync reaches it: RSYNC_RSH naming a configuration of its own.
printf '[127.0.0.1]:%s %s\n' "$ssh_port" "$(cut -d' ' -f1,2 ssh/host_key.pub)" >ssh/known_hosts
cat >ssh/config <<EOF
Host webserver
    HostName 127.0.0.1
    Port $ssh_port
    User $(id -un)
    IdentityFile $work/ssh/client_key
    IdentitiesOnly yes
    UserKnownHostsFile $work/ssh/known_hosts
    StrictHostKeyChecking yes
    BatchMode yes
EOF
export RSYNC_RSH="ssh -F $work/ssh/config"

# start_server BASE WRITE_CONFIG: a lighttpd in BASE on a free port (another when the port is
# taken meanwhile), its configuration written by WRITE_CONFIG PORT; sets server_port and
# server_pid.
start_server() {
    local base=$1 write=$2 attempt
    for ((attempt = 0; attempt < 10; attempt++)); do
        server_port=$(free_port) || continue
        "$write" "$server_port" || return 1
        porvik_lighttpd_start "$base"
        case $? in
        0)
            server_pid=$PORVIK_LIGHTTPD_PID
            PORVIK_LIGHTTPD_PID=
            return 0
            ;;
        3) continue ;;
        *) return 1 ;;
        esac
    done
    return 1
}

# --- the web server of the destination: a second lighttpd over docroot/ ---
mkdir -p web/log
web_config() {
    cat >web/lighttpd.conf <<EOF
server.document-root = "$work/docroot"
server.bind          = "127.0.0.1"
server.port          = $1
server.errorlog      = "$work/web/log/error.log"
mimetype.assign      = ( ".htm" => "text/html; charset=windows-1252", ".txt" => "text/plain" )
EOF
}
start_server "$work/web" web_config || { echo "the destination's lighttpd did not start"; exit 1; }
web_port=$server_port web_pid=$server_pid


mkdir -p site
make_directory s.db 300
sqlite3 s.db "UPDATE porvik SET GRAPHICS = 'logo.gif' WHERE FILENO = '000002'"
"$porvik" --database s.db publish --site site 2>publish.err || { cat publish.err; exit 1; }
printf 'GIF89a' >site/sites/logo.gif
mkdir -p site/graphics
printf 'GIF89a-logo' >site/graphics/dranovex.gif
# The preview of the published folder (set up once the site's own search page is there): the
# addresses and bytes the site must have.
mkdir -p preview
preview_config() { porvik_lighttpd_setup "$work/preview" "$1" "$work/site" "$program"; }
start_server "$work/preview" preview_config || { echo "the preview did not start"; exit 1; }
preview_port=$server_port preview_pid=$server_pid
# What must stay at home, in the site folder itself.
"$porvik" --database s.db export-email 2>/dev/null
mv email.txt site/email.txt
cp s.db site/porvik.db
printf 'secret\n' >site/.htpasswd
printf 'x' >site/sites/.000001.htm.tmp-1-2-3
printf 'by hand\n' >docroot/index.html

# deploy_run NAME ARGS...: porvik deploy, its standard output in NAME.out, errors in NAME.err.
deploy_run() {
    local name=$1
    shift
    "$porvik" --database s.db deploy --site site "$@" >"$name.out" 2>"$name.err"
}
# The files rsync said it sent (or would send), sorted.
sent_of() { sed -n 's/^send //p' "$1.out" | grep -v '/$' | sort; }
transferred_of() { sed -n 's/^Number of regular files transferred: //p' "$1.out" | tr -d ,; }

deploy_run first webserver:"$work/docroot" || fail "first deploy: $(cat first.err)"
# 300 pages, newsites.htm, porvik.txt, the picture, and the support pages publish wrote: the logo,
# nosite.htm, vmain/nosite.htm and dranovex/index.htm.
[[ $(transferred_of first) == 307 ]] ||
    fail "first deploy: $(transferred_of first) files transferred, not 307"

# Every address of the site: what the preview of the folder serves, the server serves too.
same_site() {
    local when=$1 address count=0
    while read -r address; do
        curl -sf "http://127.0.0.1:$preview_port$address" -o preview.body ||
            { fail "$when: the preview does not serve $address"; continue; }
        curl -sf "http://127.0.0.1:$web_port$address" -o served.body ||
            { fail "$when: the server does not answer $address"; continue; }
        cmp -s preview.body served.body || fail "$when: $address differs on the server"
        count=$((count + 1))
    done < <(
        echo /sites/newsites.htm
        echo /porvik.txt
        echo /sites/logo.gif
        echo /graphics/dranovex.gif
        echo /nosite.htm
        echo /vmain/nosite.htm
        echo /dranovex/index.htm
        for page in site/sites/[0-9]*.htm; do echo "/sites/${page##*/}"; done
    )
    ((count == 307)) || fail "$when: $count addresses compared, not 307"
}
same_site "after the first deploy"
cmp -s docroot/sites/newsites.htm site/newsites.htm || fail "newsites.htm is not sites/newsites.htm"
for home in email.txt porvik.db s.db .htpasswd sites/.000001.htm.tmp-1-2-3 newsites.htm; do
    [[ -e docroot/$home ]] && fail "$home was deployed"
done
[[ $(curl -s -o /dev/null -w '%{http_code}' "http://127.0.0.1:$web_port/email.txt") == 404 ]] ||
    fail "the server answers /email.txt"
find docroot -name '*.db' -o -name 'email.txt' | grep -q . && fail "a database or email.txt is on the server"
[[ $(<docroot/index.html) == "by hand" ]] || fail "the server's own file was touched"

# Edit one listing, publish: only its page, newsites.htm and porvik.txt change.
sqlite3 s.db "UPDATE porvik SET NAME = 'Edited Bakery' WHERE FILENO = '000007'"
"$porvik" --database s.db publish --site site 2>publish.err || { cat publish.err; exit 1; }
grep -q '; 3 files written, 299 unchanged$' publish.err || fail "publish after the edit: $(tail -1 publish.err)"
deploy_run second webserver:"$work/docroot" || fail "second deploy: $(cat second.err)"
expected=$'porvik.txt\nsites/000007.htm\nsites/newsites.htm'
[[ $(sent_of second) == "$expected" ]] || fail "second deploy sent: $(sent_of second | tr '\n' ' ')"
[[ $(transferred_of second) == 3 ]] || fail "second deploy: $(transferred_of second) files transferred, not 3"
grep -q "^Sent 3 of 307 files to webserver:$work/docroot$" second.err || fail "second deploy said: $(cat second.err)"
same_site "after the second deploy"
grep -q 'Edited Bakery' docroot/sites/000007.htm || fail "the edited page is not on the server"

# A dry run changes nothing on either side, and says what it would send.
snapshot() { (cd "$1" && find . -printf '%p %s %T@ %i\n' | sort && find . -type f -exec md5sum {} + | sort); }
sqlite3 s.db "UPDATE porvik SET Description = 'Changed for the dry run' WHERE FILENO = '000009'"
"$porvik" --database s.db publish --site site 2>publish.err || { cat publish.err; exit 1; }
snapshot site >before.site
snapshot docroot >before.server
md5sum s.db >before.db
deploy_run dry --dry-run --delete-orphans webserver:"$work/docroot" || fail "dry run: $(cat dry.err)"
snapshot site >after.site
snapshot docroot >after.server
cmp -s before.site after.site || fail "the dry run changed the site folder"
cmp -s before.server after.server || fail "the dry run changed the server"
md5sum -c --status before.db || fail "the dry run changed the database"
[[ $(sent_of dry) == $'porvik.txt\nsites/000009.htm' ]] ||
    fail "the dry run would send: $(sent_of dry | tr '\n' ' ')"

# An orphaned page stays on the server unless --delete-orphans is given, and then only it goes.
sqlite3 s.db "DELETE FROM porvik WHERE FILENO = '000011'"
"$porvik" --database s.db publish --site site 2>publish.err || { cat publish.err; exit 1; }
grep -q 'sites/000011.htm any more' publish.err || fail "publish did not name the orphan"
deploy_run keep webserver:"$work/docroot" || fail "deploy: $(cat keep.err)"
[[ -e docroot/sites/000011.htm ]] || fail "the orphan was deleted without --delete-orphans"
deploy_run orphans --delete-orphans webserver:"$work/docroot" || fail "deploy --delete-orphans: $(cat orphans.err)"
[[ -e docroot/sites/000011.htm ]] && fail "the orphan is still on the server"
grep -q '^del. sites/000011.htm$' orphans.out || fail "the deletion was not printed"
[[ $(find docroot -type f | wc -l) == 307 ]] || fail "deploy --delete-orphans deleted more than the orphan"
[[ -e docroot/index.html ]] || fail "the server's own file was deleted"

# A server that does not answer: exit 1 and rsync's (ssh's) reason.
kill -TERM "$sshd_pid" && wait "$sshd_pid" 2>/dev/null
sshd_pid=
deploy_run down webserver:"$work/docroot"
status=$?
((status == 1)) || fail "deploy to a server that is down: exit $status, not 1"
grep -q "^porvik: Could not deploy to webserver:$work/docroot: " down.err || fail "down: $(cat down.err)"
grep -qi 'connection refused\|connect to host' down.err || fail "down: no reason given: $(cat down.err)"
deploy_run refused -- "-e sh" && fail "a destination starting with - was taken"
grep -q 'starts with "-"' refused.err || fail "refused: $(cat refused.err)"

finish_checks "deploy over ssh: 307 files sent, then only the 3 that changed; dry run, orphans and a down server handled"
