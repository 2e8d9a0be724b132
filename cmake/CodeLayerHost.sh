#!/bin/sh
# Fails when the interpreter's library needs a symbol that a Host object defines: the interpreter
# reaches the host only through its services, which the runner fills.
# Usage: CodeLayerHost.sh <nm> <interpreter archive> <Host object>...
set -eu
nm=$1
code=$2
shift 2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$nm" -P -g --defined-only "$@" | awk '$2 ~ /^[TDBR]$/ { print $1 }' | sort -u >"$work/host"
"$nm" -P -g --undefined-only "$code" | awk '$2 == "U" { print $1 }' | sort -u >"$work/code"
comm -12 "$work/host" "$work/code" >"$work/both"
if [ -s "$work/both" ]; then
    echo "The interpreter's library calls Host code directly; reach it through the interpreter's services:" >&2
    c++filt <"$work/both" | sed 's/^/    /' >&2
    exit 1
fi
