#!/bin/sh
# make_tree_seeds.sh MEXO OUTDIR: seeds of the tree target in the tree-file
# format of the given mexo binary.  It builds the tree of tests/fuzz/data and
# writes twelve seeds, one per algorithm of the table: three header bytes
# (algorithm position, cost measure, keywords per query) and the tree file.
set -eu
mexo=$(readlink -f "$1")
out=$(readlink -f "$2")
data=$(cd "$(dirname "$0")/data" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
n=$(wc -l < "$data/loc.txt")
cd "$work"
printf '1\n4\n2 %s %s/loc.txt\n0 %s/doc.txt\n0 tree.txt\n2 1\n0 100\n7\n' "$n" "$data" "$data" > config.txt
"$mexo" > /dev/null
mkdir -p "$out"
i=0
while [ "$i" -lt 12 ]; do
    printf "$(printf '\\%03o\\%03o\\%03o' "$i" $((i % 8)) $((1 + i % 3)))" > "$out/tree_alg$i"
    cat tree.txt >> "$out/tree_alg$i"
    i=$((i + 1))
done
