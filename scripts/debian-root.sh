# Minimal Debian roots for tests and checks: made once with debootstrap, kept as a tar, entered
# in a private mount namespace. Sourced by bash scripts; needs root.
#   cached_root_tar SUITE [ARCH [PACKAGE...]]
#                                  prints the tar's path, making it first if it is missing; with
#                                  packages, they are installed (no Recommends; a PACKAGE:i386
#                                  adds that architecture) and ROOT_SETUP, if set, is run in the
#                                  root after them; such a root is cached as a tar of its own. A
#                                  root of another architecture (arm64, armhf) runs under
#                                  qemu-user-static, registered only in a private namespace
#   unpack_root TAR DIR            a fresh root from the tar, with the machine's resolver
#   in_chroot DIR COMMAND-LINE     runs the line in the root as root, with a login's bare
#                                  environment; ROOT_BINDS="dir ..." binds host folders at the
#                                  same path inside
#   remove_root DIR                ends the processes left in the root, then removes it

root_cache=${VEVEDOZADUZUD_ROOT_CACHE:-/var/cache/vevedozaduzud-roots}

# The Debian mirror that this machine's own apt sources name (the same mirror serves every suite).
debian_mirror() {
    apt-get indextargets --format '$(REPO_URI)' 'Identifier: Packages' |
        grep -m1 -E '/debian/?$' || { echo "debian-root: no Debian mirror in this machine's apt sources" >&2; return 1; }
}

# Inside a private mount namespace: lets the kernel run programs of dpkg architecture $1 through
# qemu-user-static, for this namespace's binfmt_misc where the kernel keeps one per mount (the
# entry then vanishes with it). Nothing to do for the machine's own architecture.
register_emulation() {
    local qemu
    [ "$1" = "$(dpkg --print-architecture)" ] && return 0
    case $1 in
        arm64) qemu=aarch64 ;;
        armhf | armel) qemu=arm ;;
        *) qemu=$1 ;;
    esac
    [ -e /proc/sys/fs/binfmt_misc/register ] || mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc
    # Flag F: qemu is opened now, so that it also runs inside a chroot.
    [ -e "/proc/sys/fs/binfmt_misc/qemu-$qemu" ] ||
        cat "/usr/lib/binfmt.d/qemu-$qemu.conf" >/proc/sys/fs/binfmt_misc/register
}

cached_root_tar() {
    local suite=$1 arch=${2:-$(dpkg --print-architecture)}
    local packages=("${@:3}") name=minbase mirror fresh status=0
    # A root with packages is named after what goes into it, so a changed list makes a new one.
    [ ${#packages[@]} -eq 0 ] ||
        name=$name-$(printf '%s\n' "${packages[@]}" "${ROOT_SETUP:-}" | sha256sum | cut -c1-12)
    local tarball=$root_cache/$suite-$arch-$name.tar
    mkdir -p "$root_cache"
    # One maker at a time: tests that run in parallel may ask for the same root.
    exec {lock}>"$tarball.lock"
    flock "$lock"
    if [ ! -s "$tarball" ]; then
        mirror=$(debian_mirror) || { exec {lock}>&-; return 1; }
        fresh=$(mktemp -d "$root_cache/root.XXXXXX")
        echo "debian-root: debootstrap $suite ($arch) from $mirror" >&2
        if unshare --mount --propagation private bash -euc "$(declare -f register_emulation)
                register_emulation $arch
                debootstrap --variant=minbase --arch=$arch $suite $fresh $mirror" >"$fresh.log" 2>&1 &&
            { [ ${#packages[@]} -eq 0 ] || add_packages "$fresh" "${packages[@]}" >>"$fresh.log" 2>&1; } &&
            tar -C "$fresh" -cpf "$tarball.part" . && mv "$tarball.part" "$tarball"; then
            rm -f "$fresh.log"
        else
            status=1
            tail -n 20 "$fresh.log" >&2
            echo "debian-root: debootstrap failed; its log: $fresh.log" >&2
        fi
        rm -rf --one-file-system "$fresh"
    fi
    exec {lock}>&-
    [ $status -eq 0 ] && echo "$tarball"
}

# Installs packages into a fresh root, then runs ROOT_SETUP there.
add_packages() {
    local root=$1
    shift
    cp /etc/resolv.conf "$root/etc/resolv.conf"
    if printf '%s\n' "$@" | grep -q ':i386$'; then
        in_chroot "$root" dpkg --add-architecture i386
    fi
    in_chroot "$root" "apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $* && apt-get clean && ${ROOT_SETUP:-true}"
}

unpack_root() {
    mkdir -p "$2"
    tar -C "$2" -xpf "$1"
    cp /etc/resolv.conf "$2/etc/resolv.conf"
}

in_chroot() {
    unshare --mount --propagation private bash -euc "$(declare -f register_emulation)"'
        root=$1
        shift
        # A root of another architecture: its own dpkg says which.
        register_emulation "$(sed -n "/^Package: dpkg\$/,/^\$/s/^Architecture: //p" "$root/var/lib/dpkg/status")"
        # The root a mount point of its own: a test run inside it can enter a root in turn (and
        # make a namespace private, which unshare needs "/" to be a mount point for).
        mount --bind "$root" "$root"
        mount --bind /proc "$root/proc"
        mount --bind /sys "$root/sys"
        mount --bind /dev "$root/dev"
        mount --bind /dev/pts "$root/dev/pts"
        mount -t tmpfs tmpfs "$root/dev/shm"
        mount -t tmpfs tmpfs "$root/tmp"
        for dir in ${ROOT_BINDS:-}; do
            mkdir -p "$root$dir"
            mount --bind "$dir" "$root$dir"
        done
        exec chroot "$root" env -i HOME=/root TERM=dumb \
            PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
            bash -c "{ cd /root/vevedozaduzud 2>/dev/null || cd /root; } && $*" </dev/null' in_root "$@"
}

remove_root() {
    local pid dir
    dir=$(readlink -f "$1")
    for pid in /proc/[0-9]*; do
        [ "$(readlink "$pid/root" 2>/dev/null)" = "$dir" ] && kill -KILL "${pid#/proc/}" 2>/dev/null
    done
    sleep 1
    rm -rf --one-file-system "$dir" 2>/dev/null || true
}
