#!/usr/bin/env bash
# Installs the Debian packages that the builds and tests need, where they are missing.
# Usage: scripts/install-deps.sh [host] [windows] [wine]
set -euo pipefail

declare -A sets=(
    [host]="cmake ninja-build g++ clang clang-format clang-tidy libgtest-dev libgmock-dev libbenchmark-dev faketime tzdata"
    [windows]="g++-mingw-w64-i686 binutils-mingw-w64-i686 python3 python3-pefile libxml2-utils"
    [wine]="wine wine32:i386 xvfb xauth x11-utils locales gcc-multilib"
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
