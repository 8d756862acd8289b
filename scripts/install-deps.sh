#!/usr/bin/env bash
# Installs the Debian packages that the builds and tests need, where they are missing.
# Usage: scripts/install-deps.sh [host] [windows] [wine]
set -euo pipefail

declare -A sets=(
    [host]="cmake ninja-build g++ clang clang-format clang-tidy libgtest-dev libgmock-dev libbenchmark-dev faketime tzdata"
    [windows]="g++-mingw-w64-i686 binutils-mingw-w64-i686 python3 python3-pefile libxml2-utils"
    [wine]="wine wine32:i386 xvfb xauth x11-utils locales gcc-multilib imagemagick"
)

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

wanted=()
for set in "${@:-host}"; do
    read -ra names <<<"${sets[$set]:?unknown package set: $set}"
    wanted+=("${names[@]}")
done

missing=()
for package in "${wanted[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
    [ "$status" = "install ok installed" ] || missing+=("$package")
done

if [ ${#missing[@]} -gt 0 ]; then
    # The Windows runtime of Wine is 32-bit.
    if printf '%s\n' "${missing[@]}" | grep -q ':i386$' && ! dpkg --print-foreign-architectures | grep -qx i386; then
        as_root dpkg --add-architecture i386
    fi
    as_root apt-get update -q
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# Wine takes its ANSI code page from the locale: Polish gives Windows-1250.
if [[ " $* " == *" wine "* ]] && ! locale -a 2>/dev/null | grep -qix 'pl_PL.utf8'; then
    as_root sed -i 's/^# *\(pl_PL.UTF-8 UTF-8\)/\1/' /etc/locale.gen
    as_root locale-gen
fi

# Some kernels run no 32-bit program at all ("Exec format error"), Wine's loader included.
# There qemu's user emulation runs i386 code, through a binfmt_misc entry; the Wine tests
# notice the entry and preload their workarounds for it.
if [[ " $* " == *" wine "* ]] && [ ! -e /proc/sys/fs/binfmt_misc/qemu-i386 ]; then
    probe=$(mktemp -d)
    trap 'rm -rf "$probe"' EXIT
    printf 'int main(void) { return 0; }\n' >"$probe/p.c"
    gcc -m32 -o "$probe/p" "$probe/p.c"
    if ! "$probe/p" 2>/dev/null; then
        if ! dpkg-query -W -f='${Status}' qemu-user-static 2>/dev/null | grep -q 'install ok installed'; then
            as_root apt-get update -q
            as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends qemu-user-static
        fi
        [ -e /proc/sys/fs/binfmt_misc/register ] || as_root mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc
        if [ ! -e /proc/sys/fs/binfmt_misc/qemu-i386 ]; then
            # ELF32 little-endian i386 executables and shared objects; F: qemu is opened at
            # registration, so it works in other mount namespaces too.
            magic='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
            mask='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
            echo ":qemu-i386:M::${magic}:${mask}:/usr/bin/qemu-i386-static:F" |
                as_root tee /proc/sys/fs/binfmt_misc/register >/dev/null
        fi
        "$probe/p"
    fi
fi
