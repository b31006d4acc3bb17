#!/bin/sh
# Set-up and build entry points.
#   sh tools/setup.sh run    build mexo and run it on example/ (writes example/result.txt, stat.txt)
#   sh tools/setup.sh test   build and run the test suite twice: normally, then with
#                            AddressSanitizer + UndefinedBehaviorSanitizer (leak checks on);
#                            then build the fuzz targets with clang and run each for
#                            MEXO_FUZZ_SECONDS (default 60) under both sanitizers
# Either one first installs g++, cmake, GoogleTest, Boost's headers (for
# bench_tree's R-tree baseline), python3 and matplotlib (for tools/sweep.py,
# tools/plot.py and tools/show.py) and tzdata (the zone tables that
# example/timezones/make.sh imports) from the distribution's packages when
# they are missing; "test" also installs Slurm and munge, whose daemons the
# sweep's cluster test starts and stops itself, and clang with its libFuzzer
# and sanitizer runtimes (libclang-rt-14-dev) for the fuzz targets, and
# scipy, against which a sweep test checks the signed-rank test, and
# pybind11 with the interpreter's headers and pytest for the Python module
# and its tests (the build makes the module whenever pybind11 is there).
set -eu
cd "$(dirname "$0")/.."

BASE_PACKAGES="g++ cmake make libgtest-dev libboost-dev python3 python3-matplotlib tzdata"
TEST_PACKAGES="slurm-wlm munge clang libclang-rt-14-dev python3-scipy pybind11-dev python3-pybind11 python3-dev python3-pytest"

need_install() { # need_install run|test
    command -v g++ >/dev/null 2>&1 || return 0
    command -v cmake >/dev/null 2>&1 || return 0
    command -v make >/dev/null 2>&1 || return 0
    [ -f /usr/include/gtest/gtest.h ] || return 0
    [ -f /usr/include/boost/geometry/index/rtree.hpp ] || return 0
    /usr/bin/python3 -c "import matplotlib" >/dev/null 2>&1 || return 0
    [ -f /usr/share/zoneinfo/zone1970.tab ] || return 0
    [ "$1" = test ] || return 1
    /usr/bin/python3 -c "import scipy" >/dev/null 2>&1 || return 0
    /usr/bin/python3 -c "import pytest" >/dev/null 2>&1 || return 0
    [ -f /usr/include/pybind11/pybind11.h ] || return 0
    [ -n "$(ls /usr/include/python3*/Python.h 2>/dev/null)" ] || return 0
    command -v clang++ >/dev/null 2>&1 || return 0
    ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-*.a >/dev/null 2>&1 || return 0
    for tool in munged mungekey slurmctld slurmd sbatch squeue scancel sinfo; do
        command -v "$tool" >/dev/null 2>&1 || return 0
    done
    return 1
}

install_deps() { # install_deps run|test
    need_install "$1" || return 0
    packages=$BASE_PACKAGES
    [ "$1" = run ] || packages="$packages $TEST_PACKAGES"
    echo "Installing $packages ..."
    SUDO=""
    [ "$(id -u)" -eq 0 ] || SUDO="sudo"
    $SUDO apt-get update -q
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q $packages
}

jobs() { nproc 2>/dev/null || echo 2; }

build() { # build DIR [cmake options...]
    dir=$1
    shift
    cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
    cmake --build "$dir" -j "$(jobs)"
}

run_suite() { # run_suite DIR
    (cd "$1" && ctest --output-on-failure -j "$(jobs)")
}

case "${1:-}" in
run)
    install_deps run
    build build -DMEXO_TESTS=OFF
    cd example && ../build/mexo
    ;;
test)
    install_deps test
    build build-test
    run_suite build-test
    build build-sanitize -DMEXO_SANITIZE=ON
    ASAN_OPTIONS=detect_leaks=1:halt_on_error=1:abort_on_error=0 \
    UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
        run_suite build-sanitize
    CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMEXO_FUZZ=ON -DMEXO_SANITIZE=ON \
        -DMEXO_TESTS=OFF
    cmake --build build-fuzz -j "$(jobs)" --target mexo fuzz_config fuzz_dataset fuzz_tree fuzz_snapshot fuzz_query
    sh tests/fuzz/run_fuzz.sh build-fuzz "${MEXO_FUZZ_SECONDS:-60}"
    ;;
*)
    echo "usage: sh tools/setup.sh run|test" >&2
    exit 2
    ;;
esac
