#!/usr/bin/env bash
# Sets everything up and runs every test: system packages, the build in build/
# with warnings as errors, then CTest. Exits non-zero on any failure.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
cd "$repo_root"

bash scripts/install-deps.sh
use_caller_if_owner build
as_caller cmake -S . -B build -DZB_WERROR=ON -DBUILD_TESTING=ON
as_caller cmake --build build -j"$(nproc)"
as_caller env QT_QPA_PLATFORM=offscreen ctest --test-dir build --output-on-failure --no-tests=error

# The same suite once more with address and undefined-behaviour sanitizers. Leak
# reports are off: Qt and fontconfig keep process-lifetime caches that read as leaks.
use_caller_if_owner build-asan
as_caller cmake -S . -B build-asan -DZB_SANITIZE=ON -DBUILD_TESTING=ON
as_caller cmake --build build-asan -j"$(nproc)"
as_caller env QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    ctest --test-dir build-asan --output-on-failure --no-tests=error
