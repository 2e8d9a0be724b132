#!/bin/sh
# Fails when the objects of a layer need a symbol that the objects of a layer above it define: a
# layer reaches the ones above it only through the seams it declares, which the runner fills at
# start-up.
# Usage: LayerCallsAbove.sh <nm> <layer> <what is above> <layer's objects or archives>... --
#        <objects above>...
set -eu
nm=$1
layer=$2
above=$3
shift 3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
: >"$work/below"
while [ "$#" -gt 0 ] && [ "$1" != "--" ]; do
    echo "$1" >>"$work/below"
    shift
done
[ "$#" -gt 0 ] && shift
if [ ! -s "$work/below" ] || [ "$#" -eq 0 ]; then
    echo "LayerCallsAbove.sh: $layer: no objects to check on one side" >&2
    exit 2
fi
"$nm" -P -g --defined-only "$@" | awk '$2 ~ /^[TDBR]$/ { print $1 }' | sort -u >"$work/above"
xargs "$nm" -P -g --undefined-only <"$work/below" | awk '$2 == "U" { print $1 }' | sort -u >"$work/calls"
comm -12 "$work/above" "$work/calls" >"$work/both"
if [ -s "$work/both" ]; then
    echo "$layer calls $above directly; reach it through a seam the runner fills:" >&2
    c++filt <"$work/both" | sed 's/^/    /' >&2
    exit 1
fi
