#!/usr/bin/env bash
# Renders the icon's PNG sizes from cn.lichuan.zhangbu.svg: the hicolor sizes
# beside it and the 64 px program-folder icon dist/zhangbu.png. Needs
# rsvg-convert (Debian: librsvg2-bin); the PNGs are kept in the repository.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
svg=$here/cn.lichuan.zhangbu.svg
for size in 48 128 256; do
    rsvg-convert -w "$size" -h "$size" -o "$here/cn.lichuan.zhangbu-$size.png" "$svg"
done
rsvg-convert -w 64 -h 64 -o "$here/../../dist/zhangbu.png" "$svg"
