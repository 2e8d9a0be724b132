#!/usr/bin/env python3
"""Holds the engine's objects against its map of parts (cmake/Layers.txt), by the linker's view.

Each object belongs to the part of its source file. A part needs another when one of its objects
leaves undefined a symbol that an object of the other defines strongly (T, D, B, R); weak, template
and inline definitions (W, V, u), which many objects share, tie nothing. The check fails, naming the
files and the symbols, when a part needs one that the map says it never may, and when parts need
each other around a circle. Seams (function pointers and interfaces a lower part declares and the
runner fills) leave no undefined symbol, so they pass.

Usage: LayerCheck.py --nm NM --map MAP --root REPO [--list] OBJECT...
An object's source is the path after its "<target>.dir/" folder, under src/. --list prints the
part graph with each edge's count of symbols.
"""
import argparse
import os
import subprocess
import sys
from collections import defaultdict

STRONG = set("TDBR")
SOURCE_SUFFIXES = (".cpp", ".h", ".hpp", ".c", ".inc", ".in")


class MapError(Exception):
    pass


def read_map(path):
    """Returns ({prefix: part}, {(part, part): why}, [parts in order])."""
    prefixes, nevers, parts = {}, {}, []
    with open(path, encoding="utf-8") as text:
        for number, line in enumerate(text, 1):
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            where = f"{path}:{number}"
            if line.startswith("never "):
                names, _, why = line[len("never "):].partition(":")
                names = names.split()
                if len(names) < 2 or not why.strip():
                    raise MapError(f"{where}: a never line is 'never <part> <part>...: <why>'")
                for name in names:
                    if name not in parts:
                        raise MapError(f"{where}: no part named {name}")
                for higher in names[1:]:
                    nevers[(names[0], higher)] = why.strip()
                continue
            part, *folders = line.split()
            if not folders:
                raise MapError(f"{where}: part {part} lists no folder or file")
            if part not in parts:
                parts.append(part)
            for folder in folders:
                if folder in prefixes and prefixes[folder] != part:
                    raise MapError(f"{where}: {folder} is in {prefixes[folder]} already")
                prefixes[folder] = part
    return prefixes, nevers, parts


def part_of(source, prefixes):
    best = max((p for p in prefixes if source.startswith(p)), key=len, default=None)
    return prefixes[best] if best is not None else None


def source_of(obj):
    """src/<path> for <build>/.../<target>.dir/<path>.o, or None."""
    path = obj.replace(os.sep, "/")
    marker = path.rfind(".dir/")
    if marker < 0 or not path.endswith(".o"):
        return None
    return "src/" + os.path.normpath(path[marker + len(".dir/"):-len(".o")]).replace(os.sep, "/")


def unplaced_sources(root, prefixes):
    found = []
    for folder, _, files in os.walk(os.path.join(root, "src")):
        for name in files:
            if name.endswith(SOURCE_SUFFIXES):
                rel = os.path.relpath(os.path.join(folder, name), root).replace(os.sep, "/")
                if part_of(rel, prefixes) is None:
                    found.append(rel)
    return sorted(found)


def read_symbols(nm, objects):
    """Returns ({symbol: [objects defining it]}, {object: [undefined symbols]})."""
    defined, undefined = defaultdict(list), defaultdict(list)
    batch = 200
    for start in range(0, len(objects), batch):
        chunk = objects[start:start + batch]
        run = subprocess.run([nm, "-A", "-P", "-g", *chunk], capture_output=True, text=True)
        if run.returncode != 0:
            raise MapError(f"{nm} failed: {run.stderr.strip()}")
        for line in run.stdout.splitlines():
            where, _, rest = line.partition(": ")
            fields = rest.split()
            if len(fields) < 2:
                continue
            symbol, kind = fields[0], fields[1]
            if kind in STRONG:
                defined[symbol].append(where)
            elif kind == "U":
                undefined[where].append(symbol)
    return defined, undefined


def demangle(symbols):
    if not symbols:
        return {}
    try:
        run = subprocess.run(["c++filt"], input="\n".join(symbols), capture_output=True, text=True)
        names = run.stdout.splitlines()
        if run.returncode == 0 and len(names) == len(symbols):
            return dict(zip(symbols, names))
    except OSError:
        pass
    return {s: s for s in symbols}


def find_circles(graph, parts):
    """Strongly connected groups of more than one part (Tarjan), each in map order."""
    index, low, stack, on_stack, groups = {}, {}, [], set(), []

    def visit(node):
        index[node] = low[node] = len(index)
        stack.append(node)
        on_stack.add(node)
        for nxt in sorted(graph[node]):
            if nxt not in index:
                visit(nxt)
                low[node] = min(low[node], low[nxt])
            elif nxt in on_stack:
                low[node] = min(low[node], index[nxt])
        if low[node] == index[node]:
            group = []
            while True:
                top = stack.pop()
                on_stack.discard(top)
                group.append(top)
                if top == node:
                    break
            if len(group) > 1:
                groups.append(sorted(group, key=parts.index))

    for node in parts:
        if node not in index:
            visit(node)
    return groups


def one_circle(graph, group):
    """A path from the group's first part back to it, inside the group."""
    members, start = set(group), group[0]
    paths = {start: [start]}
    frontier = [start]
    while frontier:
        following = []
        for node in frontier:
            for nxt in sorted(graph[node]):
                if nxt == start:
                    return paths[node] + [start]
                if nxt in members and nxt not in paths:
                    paths[nxt] = paths[node] + [nxt]
                    following.append(nxt)
        frontier = following
    return group


def report_edge(ties, names, out, limit=12):
    shown = sorted(ties)
    for source, target, symbol in shown[:limit]:
        print(f"    {source} -> {target}: {names[symbol]}", file=out)
    if len(shown) > limit:
        print(f"    ... and {len(shown) - limit} more", file=out)


def check(nm, map_path, root, objects, listing=False, out=sys.stderr):
    """Returns the exit status: 0 when the objects keep to the map, 1 when not, 2 on bad input."""
    try:
        prefixes, nevers, parts = read_map(map_path)
    except (OSError, MapError) as error:
        print(f"layer check: {error}", file=out)
        return 2
    status = 0
    unplaced = unplaced_sources(root, prefixes)
    if unplaced:
        print(f"layer check: these sources fall in no part of {map_path}:", file=out)
        for source in unplaced:
            print(f"    {source}", file=out)
        status = 1
    part_by_object, sources = {}, {}
    for obj in objects:
        source = source_of(obj)
        part = part_of(source, prefixes) if source else None
        if part is None:
            print(f"layer check: {obj} comes from no source in a part", file=out)
            status = 1
            continue
        part_by_object[obj], sources[obj] = part, source
    if not part_by_object:
        print("layer check: no objects to check", file=out)
        return 2
    try:
        defined, undefined = read_symbols(nm, list(part_by_object))
    except (OSError, MapError) as error:
        print(f"layer check: {error}", file=out)
        return 2

    ties = defaultdict(set)  # (part, part) -> {(source, source, symbol)}
    for obj, symbols in undefined.items():
        part = part_by_object[obj]
        for symbol in symbols:
            owners = defined.get(symbol, ())
            if any(part_by_object[o] == part for o in owners):
                continue
            for owner in owners:
                ties[(part, part_by_object[owner])].add((sources[obj], sources[owner], symbol))
    graph = defaultdict(set)
    for lower, higher in ties:
        graph[lower].add(higher)
    names = demangle(sorted({t[2] for tie in ties.values() for t in tie}))

    if listing:
        for (lower, higher), tie in sorted(ties.items(), key=lambda e: (parts.index(e[0][0]), parts.index(e[0][1]))):
            print(f"{lower} -> {higher}: {len({t[2] for t in tie})} symbols", file=out)
    for (lower, higher), why in sorted(nevers.items()):
        if (lower, higher) in ties:
            print(f"layer check: {lower} needs {higher}, which it never may ({why}):", file=out)
            report_edge(ties[(lower, higher)], names, out)
            status = 1
    for group in find_circles(graph, parts):
        circle = one_circle(graph, group)
        print(f"layer check: parts need each other around a circle: {' -> '.join(circle)}", file=out)
        for lower, higher in zip(circle, circle[1:]):
            print(f"  {lower} -> {higher}:", file=out)
            report_edge(ties[(lower, higher)], names, out)
        status = 1
    return status


def main():
    parser = argparse.ArgumentParser(description="Holds the engine's objects against its map of parts.")
    parser.add_argument("--nm", default="nm")
    parser.add_argument("--map", required=True)
    parser.add_argument("--root", required=True, help="the repository, whose src/ every part covers")
    parser.add_argument("--list", action="store_true", help="print the part graph")
    parser.add_argument("objects", nargs="*")
    args = parser.parse_args()
    return check(args.nm, args.map, args.root, args.objects, args.list)


if __name__ == "__main__":
    sys.exit(main())
