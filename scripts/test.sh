#!/usr/bin/env bash
# Installs what is missing, checks the GUI's layering, its resources and the format of the
# sources, builds everything and runs every test: the test suite, the core's tests under
# AddressSanitizer and UndefinedBehaviorSanitizer, and each fuzz target for a minute.
set -euo pipefail
cd "$(dirname "$0")/.."
export QT_QPA_PLATFORM=offscreen
jobs=$(nproc)
# Each step says how long the run has taken so far.
step() { echo "== $1 (at $((SECONDS / 60)) min $((SECONDS % 60)) s)"; }

scripts/deps.sh --test

step "layering, resources and format"
scripts/check_layers.sh
scripts/check_resources.sh
git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror

step "build and test"
# The libraries under test build lighter here than in the program's own build (-O1 and line
# tables, still without assertions); the test sources add their own, lighter still. Benchmark
# figures come from a Release build, not from this one.
ci_flags="-O1 -g1 -DNDEBUG"
scripts/build.sh build-test -DSAPLA_WITH_BENCH=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=$ci_flags" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=$ci_flags"
scripts/check_resources.sh build-test
ctest --test-dir build-test --output-on-failure --parallel "$jobs"

step "sanitizers"
scripts/build.sh build-asan -DSAPLA_SANITIZE=ON -DSAPLA_WITH_GUI=OFF -DSAPLA_WITH_BENCH=OFF
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir build-asan --output-on-failure --parallel "$jobs"

step "fuzz"
scripts/build.sh build-fuzz -DSAPLA_FUZZ=ON -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_CXX_COMPILER=clang++-16 -DCMAKE_C_COMPILER=clang-16
scripts/fuzz.sh build-fuzz "${SAPLA_FUZZ_SECONDS:-60}"
step "done"
