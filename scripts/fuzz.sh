#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ in build-fuzz (clang, with address and
# undefined-behaviour sanitizers) and runs each in turn for a set time:
#
#   scripts/fuzz.sh [seconds per target, default 600] [target...]
#
# Targets: listfiles bill amount number password xlsx (all when none is named). The
# seeds come from fuzz/corpus/<target>; what the fuzzer adds goes to
# build-fuzz/corpus/<target>, so it grows from run to run without touching the
# sources. Crash inputs land in fuzz/regressions/<target>/, where the replay
# tests (fuzz_replay_<target>) pick them up: keep each one there once the fault
# is fixed. Logs: build-fuzz/logs/<target>.log. Exits non-zero when any target
# found something.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
cd "$repo_root"

seconds=${1:-600}
[[ $seconds =~ ^[0-9]+$ ]] || { echo "fuzz: the time is whole seconds, not '$seconds'" >&2; exit 2; }
shift $(($# > 0 ? 1 : 0))
all_targets=(listfiles bill amount number password xlsx)
targets=("${@:-${all_targets[@]}}")

# The longest input each target gets: a bill or a pick-list file of some pages,
# an amount field far longer than anyone types, one double and a decimal, a
# stored and a typed password, a small workbook or its parts as text.
declare -A max_len=([listfiles]=4096 [bill]=8192 [amount]=512 [number]=32 [password]=256 [xlsx]=16384)
for target in "${targets[@]}"; do
    [[ -n ${max_len[$target]:-} ]] || { echo "fuzz: no target '$target' (${all_targets[*]})" >&2; exit 2; }
done

bash scripts/install-deps.sh clang libfuzzer-14-dev

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
cmake -S . -B build-fuzz -DZB_FUZZ=ON -DBUILD_TESTING=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ "${launcher[@]}"
cmake --build build-fuzz -j"$(nproc)" --target "${targets[@]/#/fuzz_}"

mkdir -p build-fuzz/logs
found=()
summary=()
for target in "${targets[@]}"; do
    corpus=build-fuzz/corpus/$target
    artifacts=fuzz/regressions/$target
    mkdir -p "$corpus" "$artifacts"
    log=build-fuzz/logs/$target.log
    before=$(find "$artifacts" -type f | wc -l)
    echo "fuzz: $target for ${seconds} s (log: $log)"
    # Niced, so the rest of the machine keeps going. A crash ends the run early;
    # the next target still runs.
    status=0
    ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1} UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
        nice -n 19 "build-fuzz/bin/fuzz_$target" "$corpus" "fuzz/corpus/$target" \
        -max_total_time="$seconds" -max_len="${max_len[$target]}" -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$artifacts/" >"$log" 2>&1 || status=$?
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    seconds_run=$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$log" | tail -1)
    new=$(($(find "$artifacts" -type f | wc -l) - before))
    line="$target: ${runs:-?} runs, corpus $(find "$corpus" -type f | wc -l) files, $new new crash inputs, exit $status"
    [[ -z $seconds_run ]] || line+=", ${seconds_run} s"
    summary+=("$line")
    if ((status != 0 || new > 0)); then
        found+=("$target")
        grep -E '^(==[0-9]+==ERROR|SUMMARY|.*check failed|.*runtime error)' "$log" | head -5 || true
    fi
done

printf 'fuzz: %s\n' "${summary[@]}"
if ((${#found[@]} > 0)); then
    echo "fuzz: found something in ${found[*]}: see build-fuzz/logs/ and fuzz/regressions/" >&2
    exit 1
fi
