#!/usr/bin/env bash
# Installs the Debian 12 packages that building, testing and running the program
# need, plus any package named as an argument. Nothing is asked of apt when every
# package is installed already, so repeated runs are quick.
set -euo pipefail

packages=(cmake g++ make ninja-build ccache lld clang-format pkg-config qt6-base-dev qt6-base-dev-tools qt6-charts-dev libqt6opengl6-dev
    qt6-translations-l10n libgl-dev libsqlcipher-dev libsodium-dev libxlsxwriter-dev libcsv-dev libzip-dev libssl-dev xvfb xauth
    unzip fonts-noto-cjk python3-gi gir1.2-glib-2.0 sqlite3 sqlcipher libxtst6 dpkg-dev lintian desktop-file-utils appstream
    file man-db "$@")

missing=()
for package in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
    [[ $status == "install ok installed" ]] || missing+=("$package")
done
if ((${#missing[@]} == 0)); then
    echo "install-deps: all ${#packages[@]} packages are installed"
    exit 0
fi

if ((EUID == 0)); then
    as_root=()
elif command -v sudo >/dev/null; then
    as_root=(sudo)
else
    echo "install-deps: installing ${missing[*]} needs root; run this as root or through sudo" >&2
    exit 1
fi
echo "install-deps: installing ${missing[*]}"
"${as_root[@]}" apt-get update
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
