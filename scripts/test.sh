#!/usr/bin/env bash
# Sets everything up and runs every test: system packages, the build in build/
# with warnings as errors, then CTest; then the same with address and
# undefined-behaviour sanitizers in build-asan/. Exits non-zero on any failure.
# Both builds use Ninja and ccache; the tests run in parallel (ctest -j).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
cd "$repo_root"

bash scripts/install-deps.sh
jobs=$(nproc)
started=$SECONDS

# Checked-in formatting first: a source clang-format would change fails the run.
bash scripts/format-check.sh

use_caller_if_owner build
configure_build build -DZB_WERROR=ON -DBUILD_TESTING=ON
as_caller cmake --build build -j"$jobs"
as_caller env QT_QPA_PLATFORM=offscreen ctest --test-dir build -j"$jobs" --output-on-failure --no-tests=error
echo "test.sh: normal build and its tests done after $((SECONDS - started)) s"

# The Debian package, built in build-package/ and checked.
bash scripts/package.sh
bash scripts/check-package.sh dist-out/zhangbu_"$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/CMakeCache.txt)"_"$(dpkg --print-architecture)".deb

# Every label but bench once more with the sanitizers (the benchmark's smoke run
# times the same code the other tests check). Leak reports are off: Qt and
# fontconfig keep process-lifetime caches that read as leaks.
use_caller_if_owner build-asan
configure_build build-asan -DZB_SANITIZE=ON -DBUILD_TESTING=ON -DZB_BENCH=OFF
as_caller cmake --build build-asan -j"$jobs"
as_caller env QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    ctest --test-dir build-asan -j"$jobs" --output-on-failure --no-tests=error -LE bench
echo "test.sh: both builds and their tests done after $((SECONDS - started)) s"
