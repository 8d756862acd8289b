#!/usr/bin/env bash
# A second, newer Wine for the tests: Debian 13's Wine 10 in a cached root beside this machine's
# Wine 8, with wrappers that run it on the host's display.
# Usage: scripts/wine-root.sh DIR
#   makes DIR/wine, DIR/wine64, DIR/wineserver (a 32-bit prefix's), DIR/wineserver64 and DIR/fonts,
#   and the root first where it is missing (cached as a tar, unpacked once beside it); prints DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=debian-root.sh
. "$here/debian-root.sh"

out=${1:?usage: wine-root.sh DIR}
suite=trixie
packages=(wine wine32:i386 wine64 fonts-wine locales)
# Wine takes its ANSI code page from the locale: the same three as the tests under Wine 8.
export ROOT_SETUP='for name in pl_PL en_US ja_JP; do echo "$name.UTF-8 UTF-8"; done >>/etc/locale.gen && locale-gen'

tarball=$(cached_root_tar "$suite" amd64 "${packages[@]}")
root=${tarball%.tar}
# Unpacked once and reused; made again when the tar is newer (a changed package list) or the
# root is gone or was left half-unpacked.
exec {lock}>"$root.lock"
flock "$lock"
if [ ! -e "$root/.unpacked" ] || [ "$tarball" -nt "$root/.unpacked" ]; then
    rm -rf --one-file-system "$root"
    unpack_root "$tarball" "$root"
    touch "$root/.unpacked"
fi
exec {lock}>&-

mkdir -p "$out"
for tool in wine wine64 wineserver wineserver64; do
    inside=/usr/lib/wine/$tool
    # A 32-bit prefix's server; a 64-bit one's is wineserver64.
    [ "$tool" = wineserver ] && inside=/usr/lib/wine/wineserver32
    printf '#!/bin/sh\n# %s of Debian %s, run in its root.\nexec %q %q %q "$@"\n' \
        "$tool" "$suite" "$here/in-wine-root.sh" "$root" "$inside" >"$out/$tool"
    chmod +x "$out/$tool"
done
# Its fonts (fonts-wine), which the tests copy into each prefix.
ln -sfn "$root/usr/share/wine/fonts" "$out/fonts"
echo "$out"
