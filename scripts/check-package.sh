#!/usr/bin/env bash
# Checks the Debian package made by package.sh: bash scripts/check-package.sh DEB.
# Every file with its mode and owner, the Depends and Recommends fields, lintian
# (no error), the desktop entry, the AppStream metadata and the man pages.
# Exits non-zero with a message on the first check that fails.
set -euo pipefail

if (($# != 1)) || [[ ! -f $1 ]]; then
    echo "usage: bash scripts/check-package.sh DEB (a .deb made by scripts/package.sh)" >&2
    exit 2
fi
deb=$(realpath "$1")
repo_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
failed() {
    echo "check-package: $*" >&2
    exit 1
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Every file of the package, with the mode it must have; nothing else but directories.
expected=(
    -rwxr-xr-x:usr/bin/zhangbu
    -rwxr-xr-x:usr/bin/zhangbu-ledger
    -rw-r--r--:usr/share/zhangbu/opt/xmz.dll
    -rw-r--r--:usr/share/zhangbu/opt/xms.dll
    -rw-r--r--:usr/share/zhangbu/opt/cy.dll
    -rw-r--r--:usr/share/zhangbu/opt/import-rules.ini
    -rw-r--r--:usr/share/zhangbu/help.html
    -rw-r--r--:usr/share/zhangbu/zhangbu.png
    -rw-r--r--:usr/share/zhangbu/示例账单-支付宝.csv
    -rw-r--r--:usr/share/zhangbu/示例账单-微信支付.csv
    -rw-r--r--:usr/share/zhangbu/示例账单-微信支付（解压密码123456）.zip
    -rw-r--r--:usr/share/applications/cn.lichuan.zhangbu.desktop
    -rw-r--r--:usr/share/metainfo/cn.lichuan.zhangbu.metainfo.xml
    -rw-r--r--:usr/share/icons/hicolor/scalable/apps/cn.lichuan.zhangbu.svg
    -rw-r--r--:usr/share/icons/hicolor/48x48/apps/cn.lichuan.zhangbu.png
    -rw-r--r--:usr/share/icons/hicolor/128x128/apps/cn.lichuan.zhangbu.png
    -rw-r--r--:usr/share/icons/hicolor/256x256/apps/cn.lichuan.zhangbu.png
    -rw-r--r--:usr/share/man/man1/zhangbu.1.gz
    -rw-r--r--:usr/share/man/man1/zhangbu-ledger.1.gz
    -rw-r--r--:usr/share/doc/zhangbu/copyright
    -rw-r--r--:usr/share/doc/zhangbu/changelog.gz
)
# dpkg-deb --contents: "MODE OWNER SIZE DATE TIME ./PATH"; made into "MODE OWNER PATH".
dpkg-deb --contents "$deb" | awk '{ mode = $1; owner = $2; $1 = $2 = $3 = $4 = $5 = ""; sub(/^ +\.\//, "");
    sub(/\/$/, ""); print mode, owner, $0 }' >"$work/contents"
if awk '$2 != "root/root"' "$work/contents" | grep -q .; then
    awk '$2 != "root/root"' "$work/contents" >&2
    failed "the entries above are not owned by root/root"
fi
printf '%s\n' "${expected[@]}" | sed 's/:/ /' | sort >"$work/expected-files"
awk '$1 !~ /^d/ { print $1, substr($0, length($1) + length($2) + 3) }' "$work/contents" | sort >"$work/actual-files"
if ! diff -u "$work/expected-files" "$work/actual-files"; then
    failed "the files or their modes differ from the list (- expected, + in the package)"
fi
if awk '$1 ~ /^d/ && $1 != "drwxr-xr-x"' "$work/contents" | grep -q .; then
    failed "directories not of mode 0755: $(awk '$1 ~ /^d/ && $1 != "drwxr-xr-x"' "$work/contents" | tr '\n' ' ')"
fi
echo "check-package: ${#expected[@]} files with their modes, owner root/root"
mkdir "$work/root"
dpkg-deb --extract "$deb" "$work/root"

depends=$(dpkg-deb -f "$deb" Depends)
[[ -n $depends ]] || failed "Depends is empty"
[[ $depends == *libqt6widgets6* ]] || failed "Depends lacks libqt6widgets6: $depends"
recommends=$(dpkg-deb -f "$deb" Recommends)
[[ $recommends == "libreoffice-calc, fonts-noto-cjk" ]] || failed "Recommends is '$recommends'"
echo "check-package: Depends: $depends"
echo "check-package: Recommends: $recommends"

# All of lintian's output is shown; only errors fail.
lintian_user=()
if ((EUID == 0)) && [[ -n ${SUDO_USER:-} && $SUDO_USER != root ]]; then
    chmod a+rx "$work"
    cp "$deb" "$work/package.deb"
    chmod a+r "$work/package.deb"
    lintian_user=(runuser -u "$SUDO_USER" --)
    lintian_deb=$work/package.deb
else
    lintian_deb=$deb
fi
echo "check-package: lintian"
"${lintian_user[@]}" lintian --fail-on error --display-info "$lintian_deb" || failed "lintian reports errors"

desktop=$work/root/usr/share/applications/cn.lichuan.zhangbu.desktop
output=$(desktop-file-validate "$desktop" 2>&1) || failed "desktop-file-validate: $output"
[[ -z $output ]] || failed "desktop-file-validate: $output"
echo "check-package: desktop entry valid"

metainfo=$work/root/usr/share/metainfo/cn.lichuan.zhangbu.metainfo.xml
appstreamcli validate --no-net --explain "$metainfo" || failed "appstreamcli validate fails on the metainfo"

for page in zhangbu zhangbu-ledger; do
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$work/root/usr/share/man/man1/$page.1.gz" 2>&1 >/dev/null)
    [[ -z $warnings ]] || failed "man page $page.1: $warnings"
done
echo "check-package: man pages format without warnings"

# The unpacked program started with a home folder of its own: the first start
# makes the ledger, the next logs in, a folder the tool made is opened
# (tests/install, built with the normal build in build/).
starter=$repo_root/build/bin/tst_installedpackage
[[ -x $starter ]] || failed "$starter is missing: build the tests first (scripts/test.sh)"
echo "check-package: starting the unpacked program"
env QT_QPA_PLATFORM=offscreen ZB_PACKAGE_DEB="$(cd "$(dirname "$deb")" && pwd)/$(basename "$deb")" "$starter" ||
    failed "the unpacked program does not start as installed"

echo "check-package: $deb passes every check"
