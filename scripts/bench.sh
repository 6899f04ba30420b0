#!/usr/bin/env bash
# Builds the benchmark driver in Release and runs it: ledgers of 10 000, 100 000
# and 1 000 000 entries (made once, then kept in ${XDG_CACHE_HOME:-$HOME/.cache}/zhangbu-bench),
# each user action timed through the real main window beside the engine's own time.
# Arguments go to the driver, e.g. --sizes 10000,100000 or --reps 5; --help lists them.
# ZB_BENCH_BUILD names the build folder (default: build-release in the checkout).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${ZB_BENCH_BUILD:-$root/build-release}
jobs=${ZB_BENCH_JOBS:-$(nproc)}

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON >/dev/null
cmake --build "$build" -j"$jobs" --target zhangbu-bench
exec "$build/bin/zhangbu-bench" "$@"
