#!/usr/bin/env bash
# Builds a release of the program in build-package/ and makes the Debian package
# dist-out/zhangbu_<version>_amd64.deb with CPack. Compiler and linker flags come
# from dpkg-buildflags with every hardening option on. Run as root or through
# sudo (only the package install needs root); a later run replaces the package.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
cd "$repo_root"

bash scripts/install-deps.sh
started=$SECONDS
build="build-package"
out="dist-out"

use_caller_if_owner "$build" "$out"
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cppflags=$(dpkg-buildflags --get CPPFLAGS)
configure_build "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DZB_BENCH=OFF -DZB_WERROR=OFF \
    -DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON \
    "-DCMAKE_C_FLAGS=$(dpkg-buildflags --get CFLAGS) $cppflags" \
    "-DCMAKE_CXX_FLAGS=$(dpkg-buildflags --get CXXFLAGS) $cppflags" \
    "-DCMAKE_EXE_LINKER_FLAGS=$(dpkg-buildflags --get LDFLAGS)"
as_caller cmake --build "$build" -j"$(nproc)" --target zhangbu zhangbu-ledger zb_package_docs

as_caller mkdir -p "$out"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
deb=$out/zhangbu_${version}_$(dpkg --print-architecture).deb
as_caller rm -f "$deb"
# CMAKE_SKIP_INSTALL_ALL_DEPENDENCY: CPack installs what was built above instead
# of building every target (link checks, fuzzers) first.
(cd "$build" && as_caller cpack -G DEB -B "$repo_root/$out/cpack")
as_caller mv -f "$out/cpack/$(basename "$deb")" "$deb"
as_caller rm -rf "$out/cpack"
echo "package.sh: $repo_root/$deb made after $((SECONDS - started)) s"
