#!/usr/bin/env bash
# Times the start of the real program from outside, as a user sees it: the
# Release build of zhangbu runs in a program folder of its own on Xvfb, the
# password is typed into the login window and Return pressed; ready is the
# moment the process last used CPU before 150 ms of quiet with the main window
# mapped. Reports, per ledger size, the time from Return to ready (median, min,
# max), the process's processor time and its wait for a processor over the
# same span, and the peak resident memory (VmHWM) at ready, the password hash
# included. Each size gets one start first that is shown apart and not counted:
# it finds the freshly copied ledger without the kept balance totals and sums
# the journal once, as after a bill import or a write by another program. The
# ledgers are the benchmark's cached ones, made first when missing (a million
# entries take a few minutes once).
#
#   scripts/startup-outside.sh [--sizes 50,100000,1000000] [--reps 5] [--quiet-ms 150] [--trace] [--rules]
#
# --rules gives each ledger the benchmark's 100 recurring rules, every
# occurrence up to today recorded, so each start runs the check for due entries.
# --trace starts zhangbu-start-trace (bench/StartTrace.cpp: the same start with
# clocks) in place of zhangbu and passes its steps and slow events, in ms after
# Return, to standard error.
# ZB_BENCH_BUILD names another build folder, ZB_BUILD_JOBS the build's jobs.
# Only the table goes to standard output. The script's own figures are taken
# outside the program; scripts/bench.sh gives the in-process ones.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
cd "$repo_root"

sizes=50,100000,1000000
reps=5
quiet_ms=150
program_target=zhangbu
prepare_options=()
while (($#)); do
    case $1 in
    --sizes) sizes=$2; shift 2 ;;
    --reps) reps=$2; shift 2 ;;
    --quiet-ms) quiet_ms=$2; shift 2 ;;
    --trace) program_target=zhangbu-start-trace; export ZB_START_TRACE=1; shift ;;
    --rules) prepare_options+=(--with-rules); shift ;;
    -h | --help) sed -n '2,24p' "${BASH_SOURCE[0]}" | cut -c3-; exit 0 ;;
    *) echo "startup-outside: unknown argument $1 (--help lists them)" >&2; exit 2 ;;
    esac
done
[[ $reps =~ ^[1-9][0-9]*$ ]] || { echo "startup-outside: --reps needs a positive number" >&2; exit 2; }
IFS=, read -ra size_list <<<"$sizes"
for size in "${size_list[@]}"; do
    [[ $size =~ ^[1-9][0-9]*$ ]] || { echo "startup-outside: \"$size\" is not a number of entries" >&2; exit 2; }
done

build=${ZB_BENCH_BUILD:-build-release}
bash scripts/install-deps.sh >&2
use_caller_if_owner "$build"
configure_build "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON >&2
as_caller cmake --build "$build" -j"${ZB_BUILD_JOBS:-$(nproc)}" --target "$program_target" zhangbu-bench >&2

work=$(as_caller mktemp -d "${TMPDIR:-/tmp}/zhangbu-startup.XXXXXX")
xvfb_pid=
cleanup() {
    [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Xvfb picks a free display itself and writes its number once it accepts clients.
Xvfb -displayfd 5 -screen 0 1280x1024x24 -nolisten tcp 5>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do
    [[ -s $work/display ]] && break
    kill -0 "$xvfb_pid" 2>/dev/null || { cat "$work/xvfb.log" >&2; exit 1; }
    sleep 0.1
done
[[ -s $work/display ]] || { echo "startup-outside: Xvfb did not start" >&2; exit 1; }
display=:$(head -n1 "$work/display")
# A runtime folder of its own, so the program's single-copy lock never meets
# one of a copy the user runs.
as_caller mkdir -m 700 "$work/runtime"

password=$(sed -n 's/.*kPassword = QStringLiteral("\(.*\)");/\1/p' bench/LedgerCache.cpp)
[[ -n $password ]] || { echo "startup-outside: no login password in bench/LedgerCache.cpp" >&2; exit 1; }

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
rows=()
for size in "${size_list[@]}"; do
    folder="$work/folder-$size"
    echo "startup-outside: $size entries: preparing $folder" >&2
    as_caller "$build/bin/zhangbu-bench" --prepare-folder "$size" "${prepare_options[@]}" "$folder" >/dev/null
    as_caller install -m 755 "$build/bin/$program_target" "$folder/zhangbu"
    echo "startup-outside: $size entries: $reps starts on $display" >&2
    rows+=("$(XDG_RUNTIME_DIR=$work/runtime as_caller python3 scripts/startup_outside.py --entries "$size" \
        --program "$folder/zhangbu" --folder "$folder" --display "$display" --password "$password" \
        --reps "$reps" --quiet-ms "$quiet_ms")")
    rm -rf "$folder"
done

cat <<EOF
栎川账簿 start-up measured from outside: medians of $reps starts per size.
Release build on Xvfb ($display), no window manager, warm file cache. t0 = Return pressed in the login window
(sent through XTEST); ready = the process's CPU time last grew before ${quiet_ms} ms of quiet, with the main window
mapped; the password check is included. cpu / waited = processor time of the process and its time waiting for
a processor between the two. VmHWM = peak resident memory read at ready. first start = the uncounted start
before them, on the freshly copied ledger (balance totals summed once).
$(nproc) CPUs, load average $load_before before and $(cut -d' ' -f1-3 /proc/loadavg) after.

$(python3 scripts/startup_outside.py --header)
EOF
printf '%s\n' "${rows[@]}"
