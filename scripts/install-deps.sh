#!/usr/bin/env bash
# Installs the Debian packages, locales and settings that the builds and tests need, where
# missing; one line per step, the package manager's output only when it fails.
# Usage: scripts/install-deps.sh [host] [windows] [wine] [wine64] [wine10] [signing] [desktop] [apt]
#        [fresh-check] [pictures] [arm]
set -euo pipefail

declare -A sets=(
    [host]="cmake ninja-build g++ clang clang-format clang-tidy libgtest-dev libgmock-dev libbenchmark-dev faketime tzdata git pkg-config libgtk-3-dev"
    # wixl and msitools make the MSI; faketime holds their clock still for a reproducible one.
    [windows]="g++-mingw-w64-i686 binutils-mingw-w64-i686 python3 python3-pefile python3-yaml libxml2-utils nsis strip-nondeterminism wixl msitools faketime"
    [wine]="wine wine32:i386 xvfb xauth x11-utils locales gcc-multilib imagemagick fonts-wine python3-pil"
    # 64-bit Windows, where the installer is tested as most users run it.
    [wine64]="wine64"
    # Debian 13's Wine 10, in a root of its own (scripts/wine-root.sh).
    [wine10]="debootstrap tar util-linux"
    [signing]="osslsigncode openssl softhsm2 libengine-pkcs11-openssl"
    # The Linux desktop's tests (a display, D-Bus, the accessibility bus, an autostart runner)
    # and the Debian package's tools.
    [desktop]="python3 xvfb dbus-daemon at-spi2-core python3-pyatspi python3-xlib dex libgtk-3-0 valgrind dpkg-dev strip-nondeterminism lintian desktop-file-utils"
    # The OpenPGP release key, the apt repository and the software-centre metadata; the roots
    # that the repository is tried in.
    [apt]="gnupg gpgv apt-utils appstream debootstrap tar"
    [fresh-check]="debootstrap tar"
    # The ARM packages: clang with the targets' binutils, C++ library, GTK headers and pkg-config
    # (Debian's g++ cross compilers conflict with gcc-multilib), and what runs the ARM programs
    # here (qemu, the target's clock preload) and in their own roots.
    [arm]="clang binutils-aarch64-linux-gnu binutils-arm-linux-gnueabihf libstdc++-12-dev:arm64 libstdc++-12-dev:armhf libgtk-3-dev:arm64 pkgconf:arm64 libgtk-3-dev:armhf pkgconf:armhf qemu-user-static libfaketime:arm64 libfaketime:armhf binutils dpkg-dev strip-nondeterminism lintian debootstrap tar imagemagick"
    # The documentation's picture of the Linux dialog: a Wayland compositor on a virtual display.
    [pictures]="weston xvfb python3-pil libgtk-3-0 faketime fonts-dejavu-core"
)

# What each set's users call, and the package that provides it: checked after installing, so
# that a missing tool is named here rather than failing later with a vaguer message.
declare -A tools=(
    [host]="cmake:cmake ninja:ninja-build g++:g++ clang++:clang clang-format:clang-format clang-tidy:clang-tidy faketime:faketime git:git pkg-config:pkg-config"
    [windows]="i686-w64-mingw32-g++:g++-mingw-w64-i686 i686-w64-mingw32-windres:binutils-mingw-w64-i686 /usr/bin/python3:python3 xmllint:libxml2-utils makensis:nsis strip-nondeterminism:strip-nondeterminism wixl:wixl msibuild:msitools msiinfo:msitools faketime:faketime"
    [wine]="wine:wine Xvfb:xvfb xauth:xauth xdpyinfo:x11-utils locale-gen:locales import:imagemagick"
    [wine64]="/usr/lib/wine/wine64:wine64 /usr/lib/wine/wineserver64:wine64"
    [wine10]="debootstrap:debootstrap unshare:util-linux"
    [signing]="osslsigncode:osslsigncode openssl:openssl softhsm2-util:softhsm2"
    [desktop]="/usr/bin/python3:python3 Xvfb:xvfb dbus-daemon:dbus-daemon /usr/libexec/at-spi-bus-launcher:at-spi2-core dex:dex valgrind:valgrind dpkg-shlibdeps:dpkg-dev strip-nondeterminism:strip-nondeterminism lintian:lintian desktop-file-validate:desktop-file-utils"
    [apt]="gpg:gnupg gpgv:gpgv gpgconf:gnupg apt-ftparchive:apt-utils appstreamcli:appstream debootstrap:debootstrap tar:tar"
    [fresh-check]="debootstrap:debootstrap tar:tar"
    [arm]="clang++:clang aarch64-linux-gnu-ld:binutils-aarch64-linux-gnu arm-linux-gnueabihf-ld:binutils-arm-linux-gnueabihf aarch64-linux-gnu-pkg-config:pkgconf:arm64 arm-linux-gnueabihf-pkg-config:pkgconf:armhf qemu-aarch64-static:qemu-user-static qemu-arm-static:qemu-user-static readelf:binutils strip-nondeterminism:strip-nondeterminism lintian:lintian debootstrap:debootstrap convert:imagemagick"
    [pictures]="weston:weston weston-screenshooter:weston Xvfb:xvfb faketime:faketime /usr/bin/python3:python3-pil"
)
declare -A modules=(
    [windows]="pefile:python3-pefile yaml:python3-yaml"
    [wine]="PIL:python3-pil"
    [desktop]="pyatspi:python3-pyatspi Xlib:python3-xlib"
    [pictures]="PIL:python3-pil"
)
# Wine takes its ANSI code page from the locale; the tests run under these.
wine_locales="pl_PL.UTF-8 en_US.UTF-8 ja_JP.UTF-8"

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

say() { echo "install-deps: $*"; }

# Runs "$@" with its output kept aside; shows it only if the command fails.
quietly() {
    local log status=0
    log=$(mktemp)
    "$@" >"$log" 2>&1 || status=$?
    if [ $status -ne 0 ]; then
        cat "$log" >&2
        say "failed ($status): $*" >&2
    fi
    rm -f "$log"
    return $status
}

chosen=("${@:-host}")
wanted=()
for set in "${chosen[@]}"; do
    read -ra names <<<"${sets[$set]:?unknown package set: $set}"
    wanted+=("${names[@]}")
done
wants() { [[ " ${chosen[*]} " == *" $1 "* ]]; }

# A name without an architecture means the machine's own (or an "all" package); with other
# architectures enabled, dpkg lists one line for each architecture a package is known in.
native=$(dpkg --print-architecture)
installed() {
    local arch=${1#*:}
    [ "$arch" != "$1" ] || arch=$native
    dpkg-query -W -f='${Status} ${Architecture}\n' "$1" 2>/dev/null | grep -qxE "install ok installed ($arch|all)"
}
missing=()
for package in "${wanted[@]}"; do
    installed "$package" || missing+=("$package")
done

if [ ${#missing[@]} -gt 0 ]; then
    # Packages of other architectures (Wine's 32-bit runtime, the ARM targets' libraries).
    for arch in $(printf '%s\n' "${missing[@]}" | sed -n 's/^.*:\([a-z0-9]*\)$/\1/p' | sort -u); do
        dpkg --print-foreign-architectures | grep -qx "$arch" || quietly as_root dpkg --add-architecture "$arch"
    done
    say "installing ${#missing[@]} packages: ${missing[*]}"
    quietly as_root apt-get -o DPkg::Lock::Timeout=900 update
    quietly as_root env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 install -y --no-install-recommends "${missing[@]}"
fi

absent=()
for set in "${chosen[@]}"; do
    for pair in ${tools[$set]}; do
        command -v "${pair%%:*}" >/dev/null || absent+=("${pair%%:*} (package ${pair#*:})")
    done
    for pair in ${modules[$set]:-}; do
        /usr/bin/python3 -c "import ${pair%%:*}" 2>/dev/null || absent+=("Python module ${pair%%:*} (package ${pair#*:})")
    done
done
if [ ${#absent[@]} -gt 0 ]; then
    say "still missing after installing:" >&2
    printf '  %s\n' "${absent[@]}" >&2
    exit 1
fi

if wants wine; then
    to_generate=()
    for name in $wine_locales; do
        # locale -a spells them without the dash: pl_PL.utf8
        locale -a 2>/dev/null | grep -qix "${name%.*}.utf8" || to_generate+=("$name")
    done
    if [ ${#to_generate[@]} -gt 0 ]; then
        say "generating locales: ${to_generate[*]}"
        for name in "${to_generate[@]}"; do
            grep -q "^$name UTF-8" /etc/locale.gen 2>/dev/null ||
                echo "$name UTF-8" | as_root tee -a /etc/locale.gen >/dev/null
        done
        quietly as_root locale-gen
    fi
fi

# Some kernels run no 32-bit program at all ("Exec format error"), Wine's loader included.
# There qemu's user emulation runs i386 code, through a binfmt_misc entry; the Wine tests
# notice the entry and preload their workarounds for it.
if wants wine && [ ! -e /proc/sys/fs/binfmt_misc/qemu-i386 ]; then
    probe=$(mktemp -d)
    trap 'rm -rf "$probe"' EXIT
    printf 'int main(void) { return 0; }\n' >"$probe/p.c"
    gcc -m32 -o "$probe/p" "$probe/p.c"
    if ! "$probe/p" 2>/dev/null; then
        say "this kernel runs no i386 code: registering qemu's user emulation for it"
        if ! dpkg-query -W -f='${Status}' qemu-user-static 2>/dev/null | grep -q 'install ok installed'; then
            quietly as_root apt-get -o DPkg::Lock::Timeout=900 update
            quietly as_root env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 install -y --no-install-recommends qemu-user-static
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
