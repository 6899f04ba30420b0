#!/usr/bin/env bash
# Sets everything up and runs the benchmark: system packages, a Release build in
# build-release/, then the driver on ledgers of 10 000, 100 000 and 1 000 000
# entries (made once, then kept in ${XDG_CACHE_HOME:-$HOME/.cache}/zhangbu-bench),
# each user action timed through the real main window beside the engine's own
# time. It takes several minutes. Arguments go to the driver, e.g.
# --sizes 10000,100000 or --reps 5; --help lists them. Only the table goes to
# standard output. ZB_BENCH_BUILD names another build folder.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
cd "$repo_root"

build=${ZB_BENCH_BUILD:-build-release}

bash scripts/install-deps.sh >&2
use_caller_if_owner "$build"
configure_build "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON >&2
as_caller cmake --build "$build" -j"$(nproc)" --target zhangbu-bench >&2
as_caller "$build/bin/zhangbu-bench" "$@"
