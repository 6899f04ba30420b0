#!/usr/bin/env bash
# Fails when any C++ source of the project differs from what clang-format makes
# of it with the checked-in .clang-format (clang-format from Debian 12, which
# scripts/install-deps.sh installs); lists those files.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
mapfile -t files < <(git ls-files '*.cpp' '*.h')
unformatted=()
for file in "${files[@]}"; do
    clang-format --dry-run -Werror "$file" >/dev/null 2>&1 || unformatted+=("$file")
done
if ((${#unformatted[@]} > 0)); then
    echo "format-check: these files differ from clang-format's form (run clang-format -i on them):" >&2
    printf '  %s\n' "${unformatted[@]}" >&2
    exit 1
fi
echo "format-check: ${#files[@]} files as clang-format writes them"
