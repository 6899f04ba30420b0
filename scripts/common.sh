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
