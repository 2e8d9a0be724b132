#!/bin/bash
# Instructions that one run of each vm_vs_lua program executes, Zorvane beside Lua 5.4, counted by
# callgrind: a process that runs the program twice less one that runs it once, so start-up and
# loading drop out on both sides. Counts do not depend on how busy the machine is.
#
#   bench/vm-vs-lua/instructions.sh [vm_vs_lua] [lua executable] [parallel jobs]
#       defaults: build/bench/vm_vs_lua, /usr/bin/lua5.4, 3
set -euo pipefail
bench=${1:-build/bench/vm_vs_lua}
lua=${2:-/usr/bin/lua5.4}
jobs=${3:-3}
game="$(dirname "$bench")/vm_vs_lua.win"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Valgrind cannot read the build's debug information; a stripped copy runs the same code.
objcopy --strip-debug "$bench" "$work/vm_vs_lua"

count() { # the instructions callgrind collects for the command
    valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null |
        sed -n 's/.*Collected : \([0-9]*\).*/\1/p'
}

# One line per (table, index): "<table> <index> <zorvane> <lua> <name>".
measure() {
    local table=$1 index=$2 once=--once lua_option=--lua
    if [ "$table" = typed ]; then once=--once-typed lua_option=--lua-typed; fi
    local z1 z2 l0 l1
    z1=$(count "$work/vm_vs_lua" $once "$index" "$game" 1)
    z2=$(count "$work/vm_vs_lua" $once "$index" "$game" 2)
    "$work/vm_vs_lua" $lua_option "$index" 0 >"$work/$table-$index-0.lua"
    "$work/vm_vs_lua" $lua_option "$index" 1 >"$work/$table-$index-1.lua"
    l0=$(count "$lua" "$work/$table-$index-0.lua")
    l1=$(count "$lua" "$work/$table-$index-1.lua")
    local name
    name=$(head -1 "$work/$table-$index-0.lua" | sed 's/^-- //')
    echo "$table $index $((z2 - z1)) $((l1 - l0)) $name"
}
export -f count measure
export work game lua

programs() { # the indices of a table: up to the first that --lua refuses
    local option=$1 index=0
    while "$work/vm_vs_lua" "$option" "$index" 0 >/dev/null 2>&1; do
        echo "$index"
        index=$((index + 1))
    done
}
{
    programs --lua | sed 's/^/game /'
    programs --lua-typed | sed 's/^/typed /'
} | xargs -P "$jobs" -L 1 bash -c 'measure "$0" "$1"' >"$work/counts"

printf '%-30s %16s %16s %8s\n' program "zorvane Ir" "lua Ir" ratio
sort -k1,1 -k2,2n "$work/counts" | while read -r table index zorvane luaCount name; do
    printf '%-30s %16d %16d %8.2f\n' "$name" "$zorvane" "$luaCount" \
        "$(echo "$zorvane / $luaCount" | bc -l)"
done
