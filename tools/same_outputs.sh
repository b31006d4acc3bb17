#!/bin/sh
# Runs every algorithm under every measure it accepts on three datasets (the
# example, a gazetteer-shaped set in degrees and a unit-square set), once
# building the tree and once loading it, and keeps each run's observable
# output with the CPU-time figures blanked: result.txt, queries.csv, stat.txt
# (both memory peaks kept), standard output and error, exit status and the
# tree file. Two binaries' folders compare with `diff -r`:
#   sh tools/same_outputs.sh OLD_BUILD/mexo OLD_BUILD/gen_dataset /tmp/before
#   sh tools/same_outputs.sh NEW_BUILD/mexo NEW_BUILD/gen_dataset /tmp/after
#   diff -r /tmp/before /tmp/after
# Tree files are compared with node identities (heap addresses) numbered in
# order of appearance. Every loading run is made once more with tree_tag 2
# (the first of a dataset makes the snapshot, the others use it) and must
# leave exactly the loading run's outputs; those runs are compared here and
# not kept, and any difference is listed and ends the script with status 1. MEXO_SAME_WINDOWS lists the keyword windows (default "0-10 10-60");
# algorithm 3 skips window 0-10, where its work grows exponentially.
set -eu
mexo=$(realpath "$1")
gen=$(realpath "$2")
out=$3
src=$(cd "$(dirname "$0")/.." && pwd)
rm -rf "$out"
mkdir -p "$out/data"

"$gen" --profile gazetteer --n 3000 --seed 11 --loc "$out/data/gaz_loc.txt" --doc "$out/data/gaz_doc.txt" >/dev/null
"$gen" --profile gazetteer-unit --n 2000 --seed 5 --loc "$out/data/unit_loc.txt" --doc "$out/data/unit_doc.txt" >/dev/null
cp "$src/example/loc.txt" "$out/data/ex_loc.txt"
cp "$src/example/doc.txt" "$out/data/ex_doc.txt"

blank_times() { # blank_times FILE: CPU seconds replaced by T
    sed -E -e 's/^(Time: ).*/\1T/' -e 's/(Time[^:]*: *)[0-9.e+-]+/\1T/g' "$1"
}

one_run() { # one_run DATASET N ALG MEASURE TREE_TAG WINDOW
    d=$out/run/$1/a$3_m$4_t$5_w$6
    mkdir -p "$d"
    low=${6%-*}
    high=${6#*-}
    printf '%s\n%s\n2 %s %s\n0 %s\n%s %s\n4 8\n%s %s\n3\n' "$4" "$3" "$2" \
        "$out/data/$1_loc.txt" "$out/data/$1_doc.txt" "$5" "$out/tree_$1.txt" "$low" "$high" \
        > "$d/config.txt"
    set +e
    (cd "$d" && "$mexo" > stdout.txt 2> stderr.txt)
    echo $? > "$d/status"
    set -e
    for f in result.txt stdout.txt stderr.txt; do
        [ -f "$d/$f" ] && blank_times "$d/$f" > "$d/$f.n" && mv "$d/$f.n" "$d/$f"
    done
    [ -f "$d/queries.csv" ] && awk -F, 'BEGIN{OFS=","} NR==1{for(i=1;i<=NF;i++) if($i ~ /^cpu/) t[i]=1; print; next}
                                         {for(i in t) $i="T"; print}' "$d/queries.csv" > "$d/q.n" \
        && mv "$d/q.n" "$d/queries.csv"
    [ -f "$d/stat.txt" ] && awk 'NR==3||NR==4{print "T"; next} {print}' "$d/stat.txt" > "$d/s.n" \
        && mv "$d/s.n" "$d/stat.txt"
    rm -f "$d/config.txt"
}

number_nodes() { # number_nodes TREE: node identities replaced by their order of appearance
    awk 'function nid(a) { if (a == "0") return a; if (!(a in id)) id[a] = ++n; return "N" id[a] }
         /^num/ { state = 1; print; next }
         state == 1 && NF >= 5 { $4 = nid($4); $5 = nid($5); level = $2; state = 2; print; next }
         state == 2 { if (level > 0) for (i = 1; i <= NF; i++) if ($i != "min" && $i != "max") $i = nid($i)
                      state = 3; print; next }
         $1 == "-1" { state = 1 }
         { print }' "$1"
}

same_as_load_run() { # same_as_load_run DATASET ALG MEASURE WINDOW: the snapshot run against the loading run
    d1=$out/run/$1/a$2_m$3_t1_w$4
    d2=$out/run/$1/a$2_m$3_t2_w$4
    diff -r "$d1" "$d2" >> "$out/snapshot_diffs.txt" || true
    rm -rf "$d2"
}

windows=${MEXO_SAME_WINDOWS:-0-10 10-60}
algs=$("$mexo" --list-algorithms | awk -F'\t' 'NR>1{print $1 ":" $3}')
for set in ex:5000 gaz:3000 unit:2000; do
    name=${set%:*}
    n=${set#*:}
    rm -f "$out/tree_$name.txt.snap"
    for tag in 0 1 2; do
        for entry in $algs; do
            alg=${entry%%:*}
            for m in $(echo "${entry#*:}" | tr ',' ' '); do
                for w in $windows; do
                    [ "$alg" -eq 3 ] && [ "$w" = 0-10 ] && continue # exponential in frequent keywords
                    one_run "$name" "$n" "$alg" "$m" "$tag" "$w"
                    [ "$tag" -eq 2 ] && same_as_load_run "$name" "$alg" "$m" "$w"
                done
            done
            [ "$tag" -eq 0 ] && [ -f "$out/tree_$name.txt" ] && \
                number_nodes "$out/tree_$name.txt" > "$out/run/$name/tree_a$alg.txt"
        done
    done
    rm -f "$out/tree_$name.txt" "$out/tree_$name.txt.snap"
done
rm -rf "$out/data"
echo "$(find "$out/run" -name status | wc -l) runs in $out/run"
if [ -s "$out/snapshot_diffs.txt" ]; then
    echo "snapshot runs differ from the loading runs:"
    head -50 "$out/snapshot_diffs.txt"
    exit 1
fi
rm -f "$out/snapshot_diffs.txt"
echo "every snapshot run (tree_tag 2) left the loading run's outputs"
