#!/usr/bin/env bash
# Runs a program of a Wine root (scripts/wine-root.sh) with the caller's environment, in a
# private mount namespace: the host's /proc, /dev, /sys, /tmp (X sockets, test folders) and its
# other folders outside the system's own (/work, /home, /root, ...) are bound at their own paths,
# so that host paths mean the same inside. Each Wine server has the binds of its own start, and
# it opens files for its clients: hence whole folders, not just those named on a command line.
# Usage: in-wine-root.sh ROOT PROGRAM [ARGUMENT...]
set -euo pipefail
root=$1
shift
# Debian's Wine 10 crashes (free(): invalid pointer) whenever TMPDIR is set.
unset TMPDIR
# The preloads are the 32-bit Wine loader's: kept away from the 64-bit tools on the way in.
export IN_WINE_ROOT_PRELOAD=${LD_PRELOAD:-}
unset LD_PRELOAD

binds=(/tmp)
for dir in /*/; do
    dir=${dir%/}
    case $dir in
    /bin | /boot | /dev | /etc | /lib* | /lost+found | /proc | /run | /sbin | /sys | /tmp | /usr | /var) ;;
    *) [ -L "$dir" ] || binds+=("$dir") ;;
    esac
done
# Anything named elsewhere, such as a working folder or a prefix under /var.
covered() {
    local bound
    for bound in "${binds[@]}" /proc /dev /sys /usr /etc; do
        case $1/ in "$bound"/*) return 0 ;; esac
    done
    return 1
}
for path in "$PWD" "${WINEPREFIX:+$(dirname "$WINEPREFIX")}" "$@" ${IN_WINE_ROOT_PRELOAD}; do
    [ -e "$path" ] && [ "${path#/}" != "$path" ] && ! covered "$path" || continue
    if [ -d "$path" ]; then binds+=("$path"); else binds+=("$(dirname "$path")"); fi
done

exec unshare --mount --propagation private bash -euc '
    root=$1 binds=$2
    shift 2
    mount --bind /proc "$root/proc"
    mount --bind /sys "$root/sys"
    mount --bind /dev "$root/dev"
    mount --bind /dev/pts "$root/dev/pts"
    while IFS= read -r dir; do
        [ -n "$dir" ] && [ "$dir" != / ] || continue
        mkdir -p "$root$dir"
        mount --bind "$dir" "$root$dir"
    done <<<"$binds"
    exec chroot "$root" /bin/bash -c "cd \"\$1\" 2>/dev/null || cd /; shift; LD_PRELOAD=\$IN_WINE_ROOT_PRELOAD exec \"\$@\"" \
        in_root "$PWD" "$@"' in_wine_root "$root" "$(printf '%s\n' "${binds[@]}" | sort -u)" "$@"
