#!/bin/sh
# Fails when a layer below the host needs a symbol that a Host object defines: such a layer reaches
# the host only through the seams it declares, which the runner fills at start-up.
# Usage: LayerCallsHost.sh <nm> <layer's name> <layer's objects or archives>... -- <Host objects>...
set -eu
nm=$1
layer=$2
shift 2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
: >"$work/below"
while [ "$#" -gt 0 ] && [ "$1" != "--" ]; do
    echo "$1" >>"$work/below"
    shift
done
[ "$#" -gt 0 ] && shift
if [ ! -s "$work/below" ] || [ "$#" -eq 0 ]; then
    echo "LayerCallsHost.sh: $layer: no objects to check on one side" >&2
    exit 2
fi
"$nm" -P -g --defined-only "$@" | awk '$2 ~ /^[TDBR]$/ { print $1 }' | sort -u >"$work/host"
xargs "$nm" -P -g --undefined-only <"$work/below" | awk '$2 == "U" { print $1 }' | sort -u >"$work/calls"
comm -12 "$work/host" "$work/calls" >"$work/both"
if [ -s "$work/both" ]; then
    echo "$layer calls Host code directly; reach it through a seam the runner fills:" >&2
    c++filt <"$work/both" | sed 's/^/    /' >&2
    exit 1
fi
