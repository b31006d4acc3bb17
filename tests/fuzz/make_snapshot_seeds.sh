#!/bin/sh
# make_snapshot_seeds.sh MEXO OUTDIR: seeds of the snapshot target in the
# snapshot format of the given mexo binary.  It builds the tree of
# tests/fuzz/data, makes its snapshot with a tree_tag 2 run and writes one
# seed per algorithm of the table: four header bytes (algorithm position,
# cost measure, keywords per query, repairs: all but every fourth seed) and
# the snapshot.
set -eu
mexo=$(readlink -f "$1")
out=$(readlink -f "$2")
data=$(cd "$(dirname "$0")/data" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
n=$(wc -l < "$data/loc.txt")
cd "$work"
cp "$data/loc.txt" "$data/doc.txt" .
printf '1\n4\n2 %s loc.txt\n0 doc.txt\n0 tree.txt\n2 1\n0 100\n7\n' "$n" > config.txt
"$mexo" > /dev/null
printf '1\n4\n2 %s loc.txt\n0 doc.txt\n2 tree.txt\n2 1\n0 100\n7\n' "$n" > config.txt
"$mexo" > /dev/null
mkdir -p "$out"
i=0
while [ "$i" -lt 12 ]; do
    repairs=7
    [ $((i % 4)) -eq 3 ] && repairs=$((i % 3))
    printf "$(printf '\\%03o\\%03o\\%03o\\%03o' "$i" $((i % 8)) $((1 + i % 3)) "$repairs")" > "$out/snap_alg$i"
    cat tree.txt.snap >> "$out/snap_alg$i"
    i=$((i + 1))
done
