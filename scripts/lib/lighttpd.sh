# Shell functions that set up, start and stop a private lighttpd serving a site folder with dranovexs.
# shellcheck shell=bash
#
# Sourced by scripts/serve, the lighttpd end-to-end test and the CGI benchmark, so the server
# configuration exists in one place. Nothing here touches /etc: the configuration, logs, the
# cgi-bin folder and the fallback search form all live in a temporary folder of the caller's.
#
#   porvik_lighttpd_binary              prints the lighttpd program's path, or fails
#   porvik_port_in_use PORT             succeeds when something answers on 127.0.0.1:PORT
#   porvik_lighttpd_setup BASE PORT SITE PROGRAM...
#                                       writes BASE/lighttpd.conf and the folders beside it
#   porvik_lighttpd_start BASE          starts it; sets PORVIK_LIGHTTPD_PID; 0 ok, 3 port taken;
#                                       the server ends when the calling shell ends
#   porvik_lighttpd_stop                stops the server started above, by its process id
#
# The layout under BASE:
#   cgi-bin/<name>      a symlink to each PROGRAM (the first is dranovexs); lighttpd runs a CGI in
#                       its own folder, so the program's working folder is BASE/cgi-bin
#   cgi-bin/porvik.txt  a symlink to SITE/porvik.txt: the program reads the index the desktop
#                       program writes, also after it is rewritten (dangling until the first one);
#                       only the programs run, any other request under /cgi-bin/ is refused (403)
#   dranovex/index.htm  a plain search form, served only when SITE has none
#   log/, tmp/          lighttpd's error log (error.log), the search program's standard error
#                       (breakage.log, as in the example configuration) and the upload folder
#
# The addresses: SITE is the document root; /sites/newsites.htm is SITE/newsites.htm (and the
# further pages of the modern theme's list, /sites/newsites-N.htm, SITE/newsites-N.htm), beside
# the pages it links to by their names, and / redirects there. The limits and refusals (request
# size, idle times, connections; no email.txt, database or dot files) are the block of
# examples/web-server/lighttpd-dranovexs.conf, taken as it is, so the preview and the example
# configuration for a real server cannot drift apart.

porvik__lighttpd_example="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/examples/web-server/lighttpd-dranovexs.conf"

# The characters a path may not hold because they would change the meaning of the configuration.
porvik__config_safe() {
    local text=$1
    [[ $text != *'"'* && $text != *'\'* && $text != *$'\n'* && $text != *$'\r'* ]]
}

porvik_lighttpd_binary() {
    local candidate
    candidate=$(command -v lighttpd 2>/dev/null) || candidate=
    [[ -z $candidate && -x /usr/sbin/lighttpd ]] && candidate=/usr/sbin/lighttpd
    [[ -n $candidate ]] || return 1
    printf '%s\n' "$candidate"
}

porvik_port_in_use() {
    (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}

# Writes the plain search form: a text field q sent by GET to the search program's word search
# (every word, in any order, with or without accents; counted and paged). The page and the
# request are in UTF-8, as browsers send forms today; the search program turns the search text
# into the code page of the index.
porvik__write_search_form() {
    printf '%s\r\n' \
        '<HTML><HEAD><meta http-equiv="Content-Type" content="text/html; charset=utf-8">' \
        '<TITLE>DRANOVEX Search</TITLE></HEAD>' \
        '<BODY bgcolor="ffffff">' \
        '<form method="GET" action="/cgi-bin/dranovexs/words" accept-charset="UTF-8">' \
        '<input type="text" name="q" size="40"> <input type="submit" value="Search">' \
        '</form>' \
        '</BODY></HTML>' >"$1"
}

# Prints NAME as a regular expression that matches only itself: every character but letters,
# digits and the underscore in a class of its own, so that no backslash enters the configuration.
# Fails for a name with a caret or a closing bracket, which a class cannot hold that way.
porvik__regex_literal() {
    [[ $1 != *[]^]* ]] || return 1
    printf '%s' "$1" | sed 's/[^A-Za-z0-9_]/[&]/g'
}

# Prints the block of limits and refusals of the example configuration, or fails.
porvik__limits_block() {
    local block
    block=$(sed -n '/^# ---- Limits and refusals/,/^# ---- end of the limits and refusals/p' \
        "$porvik__lighttpd_example" 2>/dev/null)
    if [[ $block != *'server.max-request-size'* ]]; then
        echo "error: no block of limits and refusals in $porvik__lighttpd_example" >&2
        return 1
    fi
    printf '%s\n' "$block"
}

porvik_lighttpd_setup() {
    local base=$1 port=$2 site programs=() program
    site=$(realpath -e "$3") || return 1
    shift 3
    # Each program keeps the name it was given; its link points at the file itself.
    for program in "$@"; do
        programs+=("$(basename "$program")")
        program=$(realpath -e "$program") || return 1
        programs+=("$program")
    done
    for program in "$base" "$site" "${programs[@]}"; do
        if ! porvik__config_safe "$program"; then
            echo "error: the path $program holds a quote, a backslash or a line end," \
                "which the server configuration cannot carry" >&2
            return 1
        fi
    done
    mkdir -p "$base/log" "$base/tmp" "$base/cgi-bin" "$base/dranovex" || return 1
    local i names=
    for ((i = 0; i < ${#programs[@]}; i += 2)); do
        ln -sfn "${programs[i + 1]}" "$base/cgi-bin/${programs[i]}" || return 1
        program=$(porvik__regex_literal "${programs[i]}") || {
            echo "error: the program name ${programs[i]} holds a caret or a bracket" >&2
            return 1
        }
        names+=${names:+|}$program
    done
    ln -sfn "$site/porvik.txt" "$base/cgi-bin/porvik.txt" || return 1

    # The site's own search form wins; otherwise the plain one, for the whole folder when the
    # site has no dranovex/ folder, else for that one file.
    local aliases='"/cgi-bin/" => var.basedir + "/cgi-bin/"' form_rule=
    if [[ ! -e $site/dranovex/index.htm ]]; then
        porvik__write_search_form "$base/dranovex/index.htm" || return 1
        # The plain form is UTF-8; the site's own pages stay Windows-1252.
        form_rule='$HTTP["url"] =~ "^/dranovex/(index[.]htm)?$" { mimetype.assign = ( ".htm" => "text/html; charset=utf-8" ) }'
        if [[ -d $site/dranovex ]]; then
            aliases+=', "/dranovex/index.htm" => var.basedir + "/dranovex/index.htm"'
        else
            aliases+=', "/dranovex/" => var.basedir + "/dranovex/"'
        fi
    fi

    local limits
    limits=$(porvik__limits_block) || return 1

    cat >"$base/lighttpd.conf" <<EOF
var.basedir           = "$base"
server.modules        = ( "mod_access", "mod_setenv", "mod_alias", "mod_rewrite", "mod_redirect", "mod_cgi" )
server.document-root  = "$site"
server.bind           = "127.0.0.1"
server.port           = $port
server.errorlog       = var.basedir + "/log/error.log"
server.breakagelog    = var.basedir + "/log/breakage.log"
server.upload-dirs    = ( var.basedir + "/tmp" )
index-file.names      = ( "index.htm", "index.html" )
mimetype.assign       = (
    ".htm"  => "text/html; charset=windows-1252",
    ".html" => "text/html; charset=windows-1252",
    ".txt"  => "text/plain; charset=windows-1252",
    ".xml"  => "application/xml",
    ".css"  => "text/css",
    ".js"   => "text/javascript",
    ".gif"  => "image/gif",
    ".jpg"  => "image/jpeg",
    ".jpeg" => "image/jpeg",
    ".png"  => "image/png",
    ".ico"  => "image/x-icon",
)
$limits
alias.url             = ( $aliases )
# The list of all listings lies in the folder's root, beside its pages on the web site.
url.rewrite-once      = ( "^/sites/(newsites(-[1-9][0-9]*)?[.]htm)([?].*)?\$" => "/\$1" )
# The list of new pages is the start page.
url.redirect          = ( "^/\$" => "/sites/newsites.htm" )
url.redirect-code     = 302
$form_rule
# Result pages link back to this server, whatever Host header a visitor sends.
setenv.add-environment = ( "DRANOVEX_SITE" => "http://127.0.0.1:$port" )
# Only the programs in the private cgi-bin folder run; nothing in the site folder does. The
# index beside them there is neither run nor sent.
\$HTTP["url"] =~ "^/cgi-bin/" {
    \$HTTP["url"] =~ "^/cgi-bin/($names)(/|\$)" { cgi.assign = ( "" => "" ) }
    else { url.access-deny = ( "" ) }
}
EOF
}

porvik_lighttpd_start() {
    local base=$1 lighttpd port
    lighttpd=$(porvik_lighttpd_binary) || {
        echo "error: lighttpd is not installed (scripts/install-deps installs it)" >&2
        return 1
    }
    port=$(sed -n 's/^server\.port *= *//p' "$base/lighttpd.conf")
    porvik_port_in_use "$port" && return 3
    if ! "$lighttpd" -tt -f "$base/lighttpd.conf" >"$base/log/check.log" 2>&1; then
        echo "error: lighttpd refused its configuration:" >&2
        cat "$base/log/check.log" >&2
        return 1
    fi
    # The server ends with the shell that started it, however that shell ends (kill -9 too), so
    # that no orphan keeps the port; setpriv (util-linux) arranges it and then runs lighttpd.
    local launcher=()
    command -v setpriv >/dev/null 2>&1 && launcher=(setpriv --pdeathsig TERM)
    "${launcher[@]}" "$lighttpd" -D -f "$base/lighttpd.conf" >"$base/log/stdout.log" 2>&1 &
    PORVIK_LIGHTTPD_PID=$!
    local tries
    for ((tries = 0; tries < 250; tries++)); do
        if ! kill -0 "$PORVIK_LIGHTTPD_PID" 2>/dev/null; then
            wait "$PORVIK_LIGHTTPD_PID" 2>/dev/null
            PORVIK_LIGHTTPD_PID=
            if grep -qs 'Address already in use' "$base"/log/*.log; then
                return 3
            fi
            echo "error: lighttpd stopped at start:" >&2
            cat "$base"/log/*.log >&2 2>/dev/null
            return 1
        fi
        # lighttpd logs this line once it holds the port, so another server already answering
        # there is never taken for this one.
        grep -qs 'server started' "$base/log/error.log" && return 0
        sleep 0.02
    done
    echo "error: lighttpd did not answer on 127.0.0.1:$port within 5 seconds" >&2
    porvik_lighttpd_stop
    return 1
}

porvik_lighttpd_stop() {
    local pid=${PORVIK_LIGHTTPD_PID:-} tries
    [[ -n $pid ]] || return 0
    PORVIK_LIGHTTPD_PID=
    kill -TERM "$pid" 2>/dev/null
    for ((tries = 0; tries < 250; tries++)); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.02
    done
    kill -0 "$pid" 2>/dev/null && kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    return 0
}
