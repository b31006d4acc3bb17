#!/bin/sh
# run_fuzz.sh BUILD SECONDS: runs every fuzz target of BUILD (a build with
# MEXO_FUZZ and MEXO_SANITIZE) for SECONDS each, from a copy of its seed
# corpus and its kept findings, with its dictionary of tests/fuzz/dicts when
# it has one; the tree and snapshot targets also get seeds in the tree-file
# and snapshot formats of BUILD's mexo.  Inputs may take the whole of
# -max_len from the start (-len_control=0), so long records and files of
# several kilobytes are fuzzed as much as short ones.  Any finding (crash, sanitizer report, leak,
# time-out, memory limit) fails the run; its input is printed in base64 so
# that it can be kept in tests/fuzz/regressions/<target>/.
set -eu
build=$(cd "$1" && pwd)
seconds=$2
src=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

ASAN_OPTIONS=abort_on_error=1:detect_leaks=1:allocator_may_return_null=1:max_allocation_size_mb=1024
UBSAN_OPTIONS=abort_on_error=1:halt_on_error=1:print_stacktrace=1
export ASAN_OPTIONS UBSAN_OPTIONS

for target in fuzz_config fuzz_dataset fuzz_tree fuzz_snapshot fuzz_query; do
    mkdir -p "$work/$target/corpus" "$work/$target/found"
    cp "$src/corpus/$target/"* "$work/$target/corpus/"
    if [ "$target" = fuzz_tree ]; then
        sh "$src/make_tree_seeds.sh" "$build/mexo" "$work/$target/corpus"
    fi
    if [ "$target" = fuzz_snapshot ]; then
        sh "$src/make_snapshot_seeds.sh" "$build/mexo" "$work/$target/corpus"
    fi
    dict=
    if [ -f "$src/dicts/$target.dict" ]; then
        dict="-dict=$src/dicts/$target.dict"
    fi
    echo "Fuzzing $target for $seconds s ..."
    # shellcheck disable=SC2086 # $dict is one word or none
    if ! "$build/$target" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 -max_len=131072 -len_control=0 $dict \
        -print_final_stats=1 -artifact_prefix="$work/$target/found/" \
        "$work/$target/corpus" "$src/regressions/$target" > "$work/$target/log" 2>&1; then
        tail -n 60 "$work/$target/log"
        for f in "$work/$target/found/"*; do
            [ -f "$f" ] || continue
            echo "Finding $(basename "$f") of $target, base64:"
            base64 "$f"
        done
        echo "FAILED: $target found a problem."
        exit 1
    fi
    grep -E '^stat::number_of_executed_units|^#[0-9]+.*DONE' "$work/$target/log" | tail -n 2
done
echo "Fuzz targets ran without a finding."
