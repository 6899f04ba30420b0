#!/usr/bin/env bash
# Sets everything up and starts the program on a ready demo ledger: system
# packages (with xdg-utils and LibreOffice Calc for the export), the build in
# build/, the program folder demo/ with about two years of entries, then
# demo/zhangbu with demo/ as its working folder. An existing demo/ ledger is
# kept, never overwritten.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
cd "$repo_root"
readonly password=demo1234
recovery_code=

bash scripts/install-deps.sh xdg-utils libreoffice-calc
use_caller_if_owner build demo
configure_build build -DZB_WERROR=ON
as_caller cmake --build build -j"$(nproc)" --target zhangbu zhangbu-ledger

if [[ -e demo/kvt.dll ]]; then
    echo "run-demo: keeping the demo ledger in demo/ (delete demo/ for a fresh one)"
    # The freshly built program replaces the folder's copy; ledger, lists and settings stay.
    as_caller install -m 755 build/bin/zhangbu demo/zhangbu
    # A folder made before the import existed gets its rules and sample bills; nothing is replaced.
    as_caller cp -n build/bin/dist/opt/import-rules.ini demo/opt/
    as_caller cp -n build/bin/dist/示例账单-支付宝.csv build/bin/dist/示例账单-微信支付.csv \
        build/bin/dist/示例账单-微信支付（解压密码123456）.zip demo/
else
    # The tool prints the new folder's recovery code once; it is repeated below beside the password.
    created=$(printf '%s\n' "$password" | as_caller build/bin/zhangbu-ledger create demo --demo)
    printf '%s\n' "$created"
    recovery_code=$(sed -n 's/^恢复码：//p' <<<"$created")
    if [[ -z $recovery_code ]]; then
        echo "run-demo: the ledger tool printed no recovery code for demo/" >&2
        exit 1
    fi
fi
echo "run-demo: the login password is: $password"
if [[ -n $recovery_code ]]; then
    echo "run-demo: the recovery code is: $recovery_code"
elif [[ -e demo/kvt.key ]]; then
    echo "run-demo: the recovery code of demo/ was printed when it was made (delete demo/ for a fresh one)"
fi
echo "run-demo: (one copy runs per ledger folder: if one is running on demo/ already, this one ends at once)"

cd demo
if [[ -z ${DISPLAY:-} && -z ${WAYLAND_DISPLAY:-} ]]; then
    echo "run-demo: no display found (DISPLAY and WAYLAND_DISPLAY are empty); starting the program under xvfb-run -a, where it runs unseen until it is stopped (Ctrl+C)"
    as_caller xvfb-run -a ./zhangbu
else
    echo "run-demo: starting demo/zhangbu"
    as_caller ./zhangbu
fi
