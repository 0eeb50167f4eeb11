#!/usr/bin/env bash
# Layering check: every #include of every source folder must point into a layer that folder may use.
# Prints each offending include as FILE:LINE and fails when there is one.
#   check_layers.sh SOURCE_ROOT
set -uo pipefail
root=${1:?usage: check_layers.sh SOURCE_ROOT}
cd "$root" || exit 2

# The allowed directions, written once: a folder may include its own headers and those of the
# folders listed after it. tests/X and bench/X use the layers of X, plus GoogleTest, tests/support
# and the tests of those layers; files directly in tests/ and bench/, and other folders below
# them, have rows of their own. A folder holding source files but no row fails the check.
# Libraries: "qt" stands for Qt's headers, "sqlite" for sqlite3.h, "sodium" for libsodium,
# "libcsv" and "libmdb" (mdbtools.h and its glib) for the importers' readers; every other <...>
# header is the standard or the system library.
declare -A may_use=(
    [files]=""
    [directory]="files sqlite libpq"
    [site]="directory files sqlite"
    [tools]="site directory files sqlite libcsv libmdb"
    [cli]="tools site directory files sqlite"
    [editor]="tools site directory files sqlite qt"
    [windows]="directory files sqlite qt"
    [login]="windows directory files sqlite qt sodium"
    [browser]="windows directory files sqlite qt"
    [app]="login browser windows editor cli tools site directory files sqlite qt sodium"
    [cgi]=""
    [bench]="tools site directory files sqlite"
    [tests]="directory files sqlite"
    [tests/support]="directory files sqlite"
)
layers="files directory site tools cli editor windows login browser app cgi"

# The row whose rules a file follows: its top folder; below tests/ and bench/ the layer it
# tests, else the folder itself (tests/support), or tests or bench for a file directly there.
layer_of() {
    local f=$1 top sub rest
    top=${f%%/*}
    rest=${f#*/}
    sub=${rest%%/*}
    case $top in
        tests | bench)
            if [[ " $layers " == *" $sub "* ]]; then echo "$sub"
            elif [[ $rest != */* ]]; then echo "$top"
            else echo "$top/$sub"; fi ;;
        *) echo "$top" ;;
    esac
}

# The library an angle-bracket include names, or nothing for the standard and system headers.
library_of() {
    case $1 in
        Q* | q*.h) echo qt ;;
        sqlite3.h) echo sqlite ;;
        libpq-fe.h) echo libpq ;;
        sodium.h | sodium/*) echo sodium ;;
        csv.h) echo libcsv ;;
        mdbtools.h | mdbsql.h | glib.h | glib/*) echo libmdb ;;
        gtest/* | gmock/*) echo gtest ;;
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
        found=$(find $own $layers -name "$name" -print -quit 2>/dev/null)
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
        [[ $target == gtest || $target == tests/support || $target == "tests/$layer" || $target == "bench/$layer" ]] && return 0
        for u in ${may_use[$layer]:-}; do [[ $target == "tests/$u" ]] && return 0; done
    fi
    return 1
}

# Every folder of the tree is read, new ones too; only hidden ones and build folders (a
# CMakeCache.txt at their top) are left out.
folders=()
for d in */; do
    d=${d%/}
    [[ -e $d/CMakeCache.txt ]] && continue
    folders+=("$d")
done

failures=0
read_files=0
while IFS= read -r file; do
    read_files=$((read_files + 1))
    layer=$(layer_of "$file")
    if [[ ! -v may_use[$layer] ]]; then
        echo "$file: the folder $layer has no row in the table of check_layers.sh"
        failures=$((failures + 1))
        continue
    fi
    testing=no
    [[ $file == tests/* || $file == bench/* ]] && testing=yes
    while IFS=: read -r line text; do
        if [[ $text =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\"([^\"]+)\" ]]; then
            name=${BASH_REMATCH[1]}
            [[ $name == *.moc ]] && continue
            target=$(target_of "$file" "$name")
        elif [[ $text =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\<([^\>]+)\> ]]; then
            name=${BASH_REMATCH[1]}
            target=$(library_of "$name")
            [[ -z $target ]] && continue
        else
            continue
        fi
        if ! allowed "$layer" "$testing" "$target"; then
            echo "$file:$line: $layer may not include $name (layer $target)"
            failures=$((failures + 1))
        fi
    done < <(grep -n '^[[:space:]]*#[[:space:]]*include' "$file")
done < <(find "${folders[@]}" -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.c' -o -name '*.cc' \
             -o -name '*.hpp' -o -name '*.cxx' \) | sort)

if ((read_files == 0)); then
    echo "layering: no source file found below $root" >&2
    exit 1
fi
if ((failures > 0)); then
    echo "layering: $failures include(s) against the allowed directions" >&2
    exit 1
fi
echo "layering: every include of $read_files files follows the allowed directions"
