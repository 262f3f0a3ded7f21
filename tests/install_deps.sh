#!/bin/sh
# Checks of tools/install-deps that change nothing on the machine.
# usage: install_deps.sh SOURCE_DIR readme | elsewhere
#   readme     the README's apt-get line names exactly the packages of
#              `tools/install-deps test`, in its order
#   elsewhere  with neither dpkg nor apt on the PATH, as on a system that is
#              not Debian, it names what is missing and exits 2 (the
#              programs' commands are then missing too: only `id` is left)
set -eu
source_dir=$1
script=$source_dir/tools/install-deps
case $2 in
readme)
    listed="apt-get install -y $("$script" --list test | tr '\n' ' ' | sed 's/ $//')"
    if ! grep -qxF -- "    apt-get update && $listed" "$source_dir/README.md"; then
        echo "README.md has no line \"    apt-get update && $listed\""
        exit 1
    fi
    ;;
elsewhere)
    bin=$(mktemp -d)
    trap 'rm -rf "$bin"' EXIT
    ln -s "$(command -v id)" "$bin/id"
    status=0
    out=$(PATH=$bin "$(command -v bash)" "$script" programs 2>&1) || status=$?
    echo "$out"
    [ "$status" -eq 2 ] || { echo "status $status, expected 2"; exit 1; }
    for expected in "to build the programs: cmake ninja-build g++ make pkg-config" "not Debian or Ubuntu"; do
        case $out in *"$expected"*) ;; *) echo "expected \"$expected\""; exit 1 ;; esac
    done
    ;;
*)
    echo "usage: install_deps.sh SOURCE_DIR readme | elsewhere"
    exit 2
    ;;
esac
