#!/usr/bin/env bash
# Layering check: every #include of every source folder must point into a layer that folder may use.
# Prints each offending include as FILE:LINE and fails when there is one.
#   check_layers.sh SOURCE_ROOT
set -uo pipefail
root=${1:?usage: check_layers.sh SOURCE_ROOT}
cd "$root" || exit 2

# The allowed directions, written once: a folder may include its own headers and those of the
# folders listed after it. tests/X and bench/X use the layers of X, plus tests/support and the
# tests of those layers; files directly in tests/ (and tests/support) and bench/ have rows of their
# own. "qt" stands for Qt's headers, "sqlite" for sqlite3.h.
declare -A may_use=(
    [directory]="sqlite"
    [site]="directory sqlite"
    [tools]="site directory sqlite"
    [cli]="tools site directory sqlite"
    [editor]="tools site directory sqlite qt"
    [shell]="editor cli tools site directory sqlite qt"
    [cgi]=""
    [bench]="tools site directory sqlite"
    [tests]="directory sqlite"
)
layers="directory site tools cli editor shell cgi"

# The layer whose rules a file follows: its top folder, or for tests/ and bench/ the folder below.
layer_of() {
    local f=$1 top sub
    top=${f%%/*}
    sub=${f#*/}; sub=${sub%%/*}
    case $top in
        tests | bench)
            if [[ " $layers " == *" $sub "* ]]; then echo "$sub"; else echo "$top"; fi ;;
        *) echo "$top" ;;
    esac
}

# The folder a quoted include names: its first component, or for a bare name the folder of the
# file of that name (beside the includer first, else the one file of that name in the tree).
target_of() {
    local includer=$1 name=$2 dir found own
    if [[ $name == */* ]]; then
        case $name in
            tests/*) name=${name#tests/}; echo "tests/${name%%/*}" ;;
            *) echo "${name%%/*}" ;;
        esac
        return
    fi
    dir=$(dirname "$includer")
    if [[ -e $dir/$name ]]; then found=$dir/$name; else
        own=$(layer_of "$includer")
        [[ -d $own ]] || own=
        found=$(find $own directory site tools cli editor shell cgi -name "$name" -print -quit 2>/dev/null)
    fi
    [[ -z $found ]] && { echo "?"; return; }
    case $found in
        tests/* | bench/*) echo "$(dirname "$found")" ;;
        *) echo "${found%%/*}" ;;
    esac
}

allowed() {  # allowed FILE_LAYER IS_TEST_OR_BENCH TARGET
    local layer=$1 testing=$2 target=$3 u
    [[ $target == "$layer" ]] && return 0
    for u in ${may_use[$layer]:-}; do [[ $target == "$u" ]] && return 0; done
    if [[ $testing == yes ]]; then
        [[ $target == tests/support || $target == "tests/$layer" || $target == "bench/$layer" ]] && return 0
        for u in ${may_use[$layer]:-}; do [[ $target == "tests/$u" ]] && return 0; done
    fi
    return 1
}

failures=0
while IFS= read -r file; do
    layer=$(layer_of "$file")
    testing=no
    [[ $file == tests/* || $file == bench/* ]] && testing=yes
    while IFS=: read -r line text; do
        if [[ $text =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\"([^\"]+)\" ]]; then
            name=${BASH_REMATCH[1]}
            [[ $name == *.moc ]] && continue
            target=$(target_of "$file" "$name")
        elif [[ $text =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\<(Q[A-Za-z0-9_/]*)(\.h)?\> ]]; then
            target=qt
            name=${BASH_REMATCH[1]}
        elif [[ $text =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\<sqlite3\.h\> ]]; then
            target=sqlite
            name=sqlite3.h
        else
            continue
        fi
        if ! allowed "$layer" "$testing" "$target"; then
            echo "$file:$line: $layer may not include $name (layer $target)"
            failures=$((failures + 1))
        fi
    done < <(grep -n '^[[:space:]]*#[[:space:]]*include' "$file")
done < <(find directory site tools cli editor shell cgi tests bench -type f \
             \( -name '*.cpp' -o -name '*.h' -o -name '*.c' -o -name '*.cc' \) 2>/dev/null | sort)

if ((failures > 0)); then
    echo "layering: $failures include(s) against the allowed directions" >&2
    exit 1
fi
echo "layering: every include follows the allowed directions"
