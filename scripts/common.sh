# shellcheck shell=bash
# Shared by test.sh and run-demo.sh (sourced, not run).

repo_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# Started through sudo, only the package install needs root: the build, the tests
# and the program run as the person who called sudo, so build/ and demo/ stay
# theirs. When one of the given paths belongs to someone else already (say, an
# earlier run as root), everything stays as root.
caller_runs=false
use_caller_if_owner() {
    [[ $EUID -eq 0 && -n ${SUDO_USER:-} && $SUDO_USER != root ]] || return 0
    local path
    for path in "$repo_root" "$@"; do
        [[ ! -e $path || $(stat -c %U "$path") == "$SUDO_USER" ]] || return 0
    done
    caller_runs=true
}

as_caller() {
    if $caller_runs; then
        runuser -u "$SUDO_USER" -- "$@"
    else
        "$@"
    fi
}

# Configures a build folder with Ninja and the compiler cache: configure_build DIR
# [cmake options]. A folder configured earlier with another generator is made
# anew (its cache cannot switch generators).
configure_build() {
    local dir=$1
    shift
    if [[ -f $dir/CMakeCache.txt ]] && ! grep -qx 'CMAKE_GENERATOR:INTERNAL=Ninja' "$dir/CMakeCache.txt"; then
        echo "configure_build: $dir was made with another generator; configuring it anew"
        as_caller rm -rf "$dir"
    fi
    as_caller cmake -S "$repo_root" -B "$dir" -G Ninja -DCMAKE_C_COMPILER_LAUNCHER=ccache \
        -DCMAKE_CXX_COMPILER_LAUNCHER=ccache "$@"
}
