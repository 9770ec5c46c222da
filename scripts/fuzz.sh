#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build at once, each for the given seconds, from a copy of its
# seed corpus. Fails when any of them finds a crash, a hang or a leak.
#   scripts/fuzz.sh BUILD_DIR SECONDS
set -uo pipefail
cd "$(dirname "$0")/.."
build=$1
seconds=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

pids=()
names=()
for target in "$build"/bin/fuzz_*; do
    [[ -x "$target" ]] || continue
    name=$(basename "$target")
    corpus="$work/$name-corpus"
    mkdir -p "$corpus"
    seeds="fuzz/${name#fuzz_}/corpus"
    [[ -d "$seeds" ]] && cp -r "$seeds"/. "$corpus"/
    (cd "$work" && "$OLDPWD/$target" "$corpus" -max_total_time="$seconds" -timeout=10 \
        -rss_limit_mb=2048 -malloc_limit_mb=1024 -print_final_stats=1 > "$work/$name.log" 2>&1) &
    pids+=($!)
    names+=("$name")
done

failed=0
faults=0
for i in "${!pids[@]}"; do
    if wait "${pids[$i]}"; then
        echo "${names[$i]}: $(grep -E '^stat::number_of_executed_units' "$work/${names[$i]}.log" | awk '{print $2}') runs, no fault"
    else
        echo "${names[$i]}: FAILED"
        tail -n 60 "$work/${names[$i]}.log"
        failed=1
        faults=$((faults + 1))
    fi
done
echo "fuzz: $((${#names[@]} - faults)) passed, $faults failed"
exit $failed
