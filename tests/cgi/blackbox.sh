#!/usr/bin/env bash
# Black-box cases for dranovexs: runs the built program with CGI variables only (env -i) in a
# fresh folder and compares its whole answer, byte for byte, with the bytes written out here.
#   blackbox.sh PROGRAM CASE
set -euo pipefail
prog=$(realpath "$1")
name=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

crlf=$'\r\n'
header="Content-type: text/html${crlf}${crlf}"
head="${header}<HTML><HEAD>${crlf}<HTML><HEAD><TITLE>DRANOVEX Search Results</TITLE></HEAD>"
foot='</BODY></HTML>'
banner() {
    printf '<body bgcolor="ffffff"><center><a href="%s/dranovex/index.htm"><img border=0 src="%s/graphics/dranovex.gif"></a></center><br>' "$1" "$1"
}
block() {  # address title description [picture]
    printf '%s<b><a href="%s" TARGET="_top ">%s</b></a><br><ul>%s</ul><br><p>' "${4:-}" "$1" "$2" "$3"
}
counts() {  # searched found dots
    printf 'Search Completed.<br>Searched  %s records. Found  %s matches%s<br>' "$1" "$2" "$3"
}
error_page() {  # script error-text
    printf '%s' "${header}<HTML><HEAD>${crlf}<TITLE>Error in $1</TITLE>${crlf}</HEAD><BODY>${crlf}"
    printf '%s' "<H1>Error in $1</H1>${crlf}An internal Visual Basic error has occurred in $1.${crlf}"
    printf '%s' "<PRE>$2</PRE>${crlf}<I>Please</I> note what you were doing when this problem occurred,${crlf}"
    printf '%s' "so we can identify and correct it. Write down the Web page you were using,${crlf}"
    printf '%s' "any data you may have entered into a form or search box, and${crlf}"
    printf '%s' "anything else that may help us duplicate the problem. Then contact the${crlf}"
    printf '%s' "administrator of this service: ${crlf}<A HREF=\"mailto:Quillmere\">${crlf}"
    printf '%s' "<ADDRESS>&lt;Quillmere&gt;</ADDRESS>${crlf}</A></BODY></HTML>"
}
three_listings() {
    printf 'T:Acme Tools - 7U:sites/7.htmD:12 Main St<br>G:K:hammers</ul><p><hr><p>\r\n'
    printf 'T:Bella Pizza - 8U:sites/8.htmD:Oak Ave<br>G:<img src="8.gif">K:pizza</ul><p><hr><p>\r\n'
    printf 'T:Caf\xe9 Roma - 9U:sites/9.htmD:Elm St<br>G:K:coffee</ul><p><hr><p>\r\n'
}
get=(REQUEST_METHOD=GET SERVER_NAME=dir.example SERVER_PORT=80 SCRIPT_NAME=/cgi-bin/dranovexs)
site=http://dir.example
acme=$(block sites/7.htm 'ACME TOOLS - 7' '12 Main St<br>')

# Standard error of every run of the case is kept: a web server logs each of its lines, so a
# case that does not name its log line (expect_log) must leave none at all.
run() {
    env -i "$@" "$prog" >out 2>err
    cat err >>all_err
}
# expect_log LINE: the error log (standard error) of the last run holds just this line; no
# argument: nothing.
expect_log() {
    log_checked=1
    if [ $# -eq 0 ]; then : >expected_err; else printf '%s\n' "$1" >expected_err; fi
    if ! cmp -s expected_err err; then
        echo "case $name: the error log differs"
        echo "  expected: $(cat expected_err)"
        echo "  received: $(cat err)"
        exit 1
    fi
}
expect() {  # expected bytes on standard output
    printf '%s' "$1" >expected
    if ! cmp -s expected out; then
        echo "case $name: the answer differs from the expected bytes"
        diff <(od -An -c expected) <(od -An -c out) | head -40
        exit 1
    fi
}

case $name in
worked_page)
    three_listings >porvik.txt
    run "${get[@]}" QUERY_STRING=q=hammer </dev/null
    expect "${head}$(banner $site)${acme}$(counts 3 1 .)${foot}"
    expect_log ;;
no_match)
    three_listings >porvik.txt
    run "${get[@]}" QUERY_STRING=q=red%20shoes </dev/null
    expect "${head}$(banner $site)$(counts 3 0 .)${foot}" ;;
ending_a)
    { three_listings; printf 'x EndFile: y\r\nT:HammerU:hD:G:K:\r\n'; } >porvik.txt
    run "${get[@]}" QUERY_STRING=q=HAMMER </dev/null
    expect "${head}$(banner $site)${acme}$(counts 3 1 ...)${foot}" ;;
maximum)
    blocks=''
    for i in $(seq 1 60); do
        printf 'T:Shop %sU:s/%s.htmD:d<br>G:K:</ul><p><hr><p>\r\n' "$i" "$i" >>porvik.txt
        [ "$i" -le 50 ] && blocks+=$(block "s/$i.htm" "SHOP $i" 'd<br>')
    done
    run "${get[@]}" QUERY_STRING=q=shop </dev/null
    expect "${head}$(banner $site)${blocks}<p>Maximum of 50 responses delivered.<br>${foot}" ;;
missing_index)
    run "${get[@]}" QUERY_STRING=q=x </dev/null
    expect "${head}$(banner $site)$(counts 0 0 .)${foot}"
    expect_log "dranovexs: cannot open $(pwd -P)/porvik.txt: No such file or directory" ;;
index_is_a_folder)
    mkdir porvik.txt
    run "${get[@]}" QUERY_STRING=q=x </dev/null
    expect "${head}$(banner $site)$(counts 0 0 .)${foot}"
    expect_log "dranovexs: cannot open $(pwd -P)/porvik.txt: not a regular file" ;;
error_page)
    run "${get[@]/GET/POST}" CONTENT_LENGTH=0 QUERY_STRING=q=x </dev/null
    expect "$(error_page /cgi-bin/dranovexs 'Subscript out of range (error #9)')"
    expect_log 'dranovexs: error page: Subscript out of range (error #9)' ;;
bad_escape)
    three_listings >porvik.txt
    run "${get[@]}" QUERY_STRING=q=%G1 </dev/null
    expect "$(error_page /cgi-bin/dranovexs 'Type mismatch (error #13)')"
    expect_log 'dranovexs: error page: Type mismatch (error #13)' ;;
no_web_server | blank_method)
    vars=()
    [ "$name" = blank_method ] && vars=("REQUEST_METHOD=   ")
    run "${vars[@]}" QUERY_STRING=q=x </dev/null
    expect ''
    printf 'CGI Fettlewick Module 1.1c\nThis CGI program doesn'"'"'t have user interface in this mode,\r\nPlease install it under HTTP server, and run it by your browser.\n' >expected_err
    cmp expected_err err
    log_checked=1 ;;
post)
    # The body is searched, not the query string.
    three_listings >porvik.txt
    printf 'q=bella+pizza' | run "${get[@]/GET/post}" CONTENT_LENGTH=13 QUERY_STRING=q=hammer
    expect "${head}$(banner $site)$(block sites/8.htm 'BELLA PIZZA - 8' 'Oak Ave<br>' '<img src="8.gif">')$(counts 3 1 .)${foot}" ;;
post_pipe)
    # The body comes in two pieces; read only the first, it would end in a bad escape.
    three_listings >porvik.txt
    { printf 'q=%%'; sleep 0.3; printf '48ammer'; } | run "${get[@]/GET/POST}" CONTENT_LENGTH=9 QUERY_STRING=q=pizza
    expect "${head}$(banner $site)${acme}$(counts 3 1 .)${foot}" ;;
post_length_lies)
    # A length above the body: what arrived is searched; below it: the body is cut there. A GET
    # with a body searches its query string.
    three_listings >porvik.txt
    pizza=$(block sites/8.htm 'BELLA PIZZA - 8' 'Oak Ave<br>' '<img src="8.gif">')
    printf 'q=pizza' | run "${get[@]/GET/POST}" CONTENT_LENGTH=4096 QUERY_STRING=q=hammer
    expect "${head}$(banner $site)${pizza}$(counts 3 1 .)${foot}"
    printf 'q=pizzazzz' | run "${get[@]/GET/POST}" CONTENT_LENGTH=7 QUERY_STRING=q=hammer
    expect "${head}$(banner $site)${pizza}$(counts 3 1 .)${foot}"
    printf 'q=pizza' | run "${get[@]}" CONTENT_LENGTH=7 QUERY_STRING=q=hammer
    expect "${head}$(banner $site)${acme}$(counts 3 1 .)${foot}" ;;
post_empty_body)
    # A body that did not arrive leaves the query string to search.
    three_listings >porvik.txt
    run "${get[@]/GET/POST}" CONTENT_LENGTH=7 QUERY_STRING=q=hammer </dev/null
    expect "${head}$(banner $site)${acme}$(counts 3 1 .)${foot}" ;;
utf8_query)
    # A UTF-8 form: an accented letter of the Windows-1252 index, the euro sign, and a character
    # the index holds as a reference.
    { three_listings
      printf 'T:Euro Exchange - 10U:sites/10.htmD:Rates in \x80<br>G:K:</ul><p><hr><p>\r\n'
      printf 'T:&#1044;om Knigi - 11U:sites/11.htmD:Books<br>G:K:</ul><p><hr><p>\r\n'; } >porvik.txt
    run "${get[@]}" QUERY_STRING=q=caf%C3%A9 </dev/null
    expect "${head}$(banner $site)$(block sites/9.htm $'CAF\xc9 ROMA - 9' 'Elm St<br>')$(counts 5 1 .)${foot}"
    run "${get[@]}" QUERY_STRING=q=%E2%82%AC </dev/null
    expect "${head}$(banner $site)$(block sites/10.htm 'EURO EXCHANGE - 10' $'Rates in \x80<br>')$(counts 5 1 .)${foot}"
    printf 'q=%%D0%%94om' | run "${get[@]/GET/POST}" CONTENT_LENGTH=10
    expect "${head}$(banner $site)$(block sites/11.htm '&#1044;OM KNIGI - 11' 'Books<br>')$(counts 5 1 .)${foot}" ;;
post_too_long)
    run "${get[@]/GET/POST}" CONTENT_LENGTH=1048577 QUERY_STRING=q=x </dev/null
    expect "$(error_page /cgi-bin/dranovexs 'Out of memory (error #7)')"
    expect_log 'dranovexs: error page: Out of memory (error #7)' ;;
port_high)
    three_listings >porvik.txt
    run REQUEST_METHOD=GET SERVER_NAME=dir.example SERVER_PORT=40000 QUERY_STRING=q=hammer </dev/null
    expect "${head}$(banner http://dir.example:40000)${acme}$(counts 3 1 .)${foot}" ;;
port_empty)
    run REQUEST_METHOD=GET SCRIPT_NAME=/cgi-bin/dranovexs SERVER_PORT= QUERY_STRING=q=x </dev/null
    expect "$(error_page /cgi-bin/dranovexs 'Type mismatch (error #13)')"
    expect_log 'dranovexs: error page: Type mismatch (error #13)' ;;
port_overflow)
    run REQUEST_METHOD=GET SCRIPT_NAME=/s SERVER_PORT=65536 QUERY_STRING=q=x </dev/null
    expect "$(error_page /s 'Overflow (error #6)')"
    expect_log 'dranovexs: error page: Overflow (error #6)' ;;
dranovex_site)
    : >porvik.txt
    run "${get[@]}" DRANOVEX_SITE=https://www.dir.example:8443 QUERY_STRING=q=x </dev/null
    expect "${head}$(banner https://www.dir.example:8443)$(counts 0 0 .)${foot}" ;;
dranovex_site_bad)
    : >porvik.txt
    run "${get[@]}" 'DRANOVEX_SITE=http://x"><script>' QUERY_STRING=q=x </dev/null
    expect "${head}$(banner $site)$(counts 0 0 .)${foot}" ;;
server_name_evil)
    : >porvik.txt
    run REQUEST_METHOD=GET 'SERVER_NAME=evil.example"><script>' SERVER_PORT=80 QUERY_STRING=q=x </dev/null
    expect "${head}$(banner http://localhost)$(counts 0 0 .)${foot}" ;;
https)
    : >porvik.txt
    run REQUEST_METHOD=GET SERVER_NAME=dir.example SERVER_PORT=443 HTTPS=on QUERY_STRING=q=x </dev/null
    expect "${head}$(banner https://dir.example)$(counts 0 0 .)${foot}" ;;
accented_query)
    three_listings >porvik.txt
    run "${get[@]}" QUERY_STRING=q=caf%e9 </dev/null
    expect "${head}$(banner $site)$(block sites/9.htm $'CAF\xc9 ROMA - 9' 'Elm St<br>')$(counts 3 1 .)${foot}" ;;
*)
    echo "unknown case $name"
    exit 2 ;;
esac
if [[ -z ${log_checked:-} && -s all_err ]]; then
    echo "case $name: a normal answer left lines on standard error:"
    cat all_err
    exit 1
fi
