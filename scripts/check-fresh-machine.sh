#!/usr/bin/env bash
# Runs the README's two commands as a new user would: in a minimal Debian 12 root made with
# debootstrap, on a copy of this checkout; then builds the Debian package there and installs it
# with apt on a second, untouched root. Needs root and a few minutes; not part of the test command.
# Usage: scripts/check-fresh-machine.sh   (logs in build/fresh-machine/)
set -euo pipefail
cd "$(dirname "$0")/.."
checkout=$PWD

# The roots, once made, are kept as tars outside the checkout.
. scripts/debian-root.sh
suite=bookworm
logs=$checkout/build/fresh-machine
started=$SECONDS

if [ "$(id -u)" -ne 0 ]; then
    echo "check-fresh-machine: needs root (debootstrap, mounts and chroot)" >&2
    exit 1
fi

say() { printf '%-44s %s\n' "$1" "$2"; }

# Runs "$@" with its output in the log $1; on failure shows the log's end and stops.
step() {
    local log=$logs/$1.log what=$2 t0=$SECONDS
    shift 2
    if "$@" >"$log" 2>&1; then
        say "$what" "ok ($((SECONDS - t0)) s)"
    else
        say "$what" "FAILED ($((SECONDS - t0)) s)"
        echo "--- last lines of $log:"
        tail -n 40 "$log"
        exit 1
    fi
}

rm -rf "$logs"
mkdir -p "$logs"
scripts/install-deps.sh fresh-check

step debootstrap "minimal $suite root (made once, then cached)" cached_root_tar "$suite"
tarball=$(cached_root_tar "$suite")

work=$(mktemp -d /var/tmp/vevedozaduzud-fresh.XXXXXX)
root=$work/root
# Only for installing the package: nothing of the build is put there.
bare=$work/bare
mkdir -p "$root" "$bare"

# Ends the processes left running inside the roots (a Wine server, say), then removes them. The
# mounts live in a private mount namespace and go with its last process.
cleanup() {
    remove_root "$root"
    remove_root "$bare"
    rm -rf --one-file-system "$work" 2>/dev/null || true
}
trap cleanup EXIT

step unpack "unpack the root" unpack_root "$tarball" "$root"
# A copy of the checkout as it stands, without its builds.
step copy "copy the checkout" \
    tar -C "$checkout" --exclude=./build --exclude='./build-*' -cf "$work/checkout.tar" .
mkdir -p "$root/root/vevedozaduzud"
tar -C "$root/root/vevedozaduzud" -xf "$work/checkout.tar"

in_root() { in_chroot "$root" "$@"; }

step run-today "scripts/run-today.sh" in_root scripts/run-today.sh
echo "    it said: $(tail -n 1 "$logs/run-today.log")"
step test-all "scripts/test-all.sh" in_root scripts/test-all.sh

# The Debian package, as a user of a bare Debian 12 installs it: apt brings what it depends on
# and recommends; the program runs, its entries are in place, and purging removes them.
step package "cmake --workflow --preset linux-release" in_root cmake --workflow --preset linux-release
step unpack-bare "unpack a second, bare root" unpack_root "$tarball" "$bare"
cp "$root"/root/vevedozaduzud/build/linux-release/vevedozaduzud_*.deb "$bare/root/"
step install-package "apt install the package on a bare root" in_chroot "$bare" '
    cd /root && apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y ./vevedozaduzud_*.deb &&
    dpkg -L vevedozaduzud && test -f /etc/xdg/autostart/vevedozaduzud.desktop &&
    vevedozaduzud && apt-get purge -y vevedozaduzud &&
    test ! -e /etc/xdg/autostart/vevedozaduzud.desktop && test ! -e /usr/bin/vevedozaduzud'
say "both commands passed on a fresh $suite root" "total $((SECONDS - started)) s"
