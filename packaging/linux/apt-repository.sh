#!/usr/bin/env bash
# Adds Debian packages, of any architecture, to the project's apt repository in a folder (made if
# missing), then rewrites its indexes over the whole pool and signs them with the OpenPGP release
# key: one suite "stable", component "main", a binary-<arch> index for each architecture in the
# pool. Versions once added stay; the indexes are dated by the release's time, so two runs over
# the same packages with the same key give the same bytes.
# Usage: apt-repository.sh REPOSITORY [--url URL] SIGNING-OPTIONS -- PACKAGE.deb...
#   SIGNING-OPTIONS  those of packaging/openpgp-sign.sh (--key, --time, ...)
#   URL              where the repository is published, for vevedozaduzud.sources
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
sign=$here/../openpgp-sign.sh
name=vevedozaduzud
origin=Vevedozaduzud
suite=stable
component=main
keyring=$name-archive-keyring.pgp
placeholder=https://REPLACE-WITH-THE-REPOSITORY-ADDRESS/

fail() { echo "apt-repository: $*" >&2; exit 1; }
[ $# -ge 1 ] || fail "usage: $0 REPOSITORY [--url URL] --key KEY --time EPOCH ... -- PACKAGE.deb..."
repository=$1
shift
url='' signing=() epoch=''
while [ $# -gt 0 ] && [ "$1" != -- ]; do
    case $1 in
        --url) url=$2 ;;
        --time) epoch=$2; signing+=("$1" "$2") ;;
        *) signing+=("$1" "$2") ;;
    esac
    shift 2
done
[ "${1:-}" = -- ] || fail "no packages given (after --)"
shift
[ -n "$epoch" ] || fail "no release time (--time)"
for tool in apt-ftparchive dpkg-deb gpg gzip; do
    command -v "$tool" >/dev/null || fail "$tool is missing (scripts/install-deps.sh apt)"
done

# Where each package goes: pool/main/<first letter>/<source>/<package>_<version>_<arch>.deb.
# A file already there must be the same bytes: a published version is never replaced.
targets=()
for deb in "$@"; do
    [ -f "$deb" ] || fail "no such package: $deb"
    package=$(dpkg-deb --field "$deb" Package)
    version=$(dpkg-deb --field "$deb" Version)
    arch=$(dpkg-deb --field "$deb" Architecture)
    target=pool/$component/${package:0:1}/$package/${package}_${version#*:}_$arch.deb
    if [ -e "$repository/$target" ] && ! cmp -s "$deb" "$repository/$target"; then
        fail "$target is already in $repository with other bytes: a published version is never" \
            "replaced; build this one with a higher version. Nothing was changed."
    fi
    targets+=("$target")
done

mkdir -p "$repository"
repository=$(cd "$repository" && pwd)
# The new indexes are made beside the old ones and replace them only once signed; packages
# added to the pool by a run that fails are taken out again.
work=$(mktemp -d "$repository/.update.XXXXXX")
added=()
finished=no
cleanup() {
    if [ $finished = no ]; then
        for target in "${added[@]}"; do rm -f "$repository/$target"; done
    fi
    rm -rf "$work"
}
trap cleanup EXIT

index=0
for deb in "$@"; do
    target=${targets[$index]}
    index=$((index + 1))
    [ -e "$repository/$target" ] && continue
    mkdir -p "$(dirname "$repository/$target")"
    cp "$deb" "$repository/$target.part"
    chmod 644 "$repository/$target.part"
    mv "$repository/$target.part" "$repository/$target"
    added+=("$target")
    echo "apt-repository: added $target"
done

# Every architecture in the pool; packages for all architectures go in each one's index.
mapfile -t architectures < <(find "$repository/pool" -name '*.deb' -exec dpkg-deb --field {} Architecture \; |
    grep -vx all | LC_ALL=C sort -u)
[ ${#architectures[@]} -gt 0 ] || fail "the pool holds no package for a particular architecture"

dists=$work/dists/$suite
cd "$repository"
for arch in "${architectures[@]}"; do
    folder=$dists/$component/binary-$arch
    mkdir -p "$folder"
    # One entry per package file, sorted by its name: the order a folder lists its files in
    # differs between file systems.
    apt-ftparchive --arch "$arch" packages pool |
        awk -v RS= '{ file = $0; sub(/.*\nFilename: /, "", file); sub(/\n.*/, "", file)
                      gsub(/\n/, "\001"); print file "\t" $0 "\001" }' |
        LC_ALL=C sort | cut -f 2- | tr '\001' '\n' >"$folder/Packages"
    gzip -9 -n -c "$folder/Packages" >"$folder/Packages.gz"
done

release_date=$(LC_ALL=C date -u -d "@$epoch" '+%a, %d %b %Y %H:%M:%S UTC')
(cd "$work" && apt-ftparchive \
    -o APT::FTPArchive::Release::Origin="$origin" \
    -o APT::FTPArchive::Release::Label="$origin" \
    -o APT::FTPArchive::Release::Suite="$suite" \
    -o APT::FTPArchive::Release::Codename="$suite" \
    -o APT::FTPArchive::Release::Architectures="${architectures[*]}" \
    -o APT::FTPArchive::Release::Components="$component" \
    -o APT::FTPArchive::Release::Description="$origin: the notice of the day" \
    -o APT::FTPArchive::Release::Date="$release_date" \
    release "dists/$suite") >"$work/Release"
mv "$work/Release" "$dists/Release"
"$sign" "${signing[@]}" \
    clearsign "$dists/Release" "$dists/InRelease" \
    detach-sign "$dists/Release" "$dists/Release.gpg" \
    export-key - "$work/$keyring"

# What a user puts in /etc/apt/sources.list.d, and the keyring it names.
if [ -z "$url" ]; then
    url=$placeholder
    echo "apt-repository: $name.sources names no address ($placeholder): set VEVEDOZADUZUD_APT_URL to where the repository is published"
fi
cat >"$work/$name.sources" <<EOF
Types: deb
URIs: $url
Suites: $suite
Components: $component
Signed-By: /etc/apt/keyrings/$keyring
EOF

# The signed indexes replace the old ones in two renames; the keyring and the sources file follow.
rm -rf "$repository/dists.old"
[ ! -e "$repository/dists" ] || mv "$repository/dists" "$repository/dists.old"
mv "$work/dists" "$repository/dists"
rm -rf "$repository/dists.old"
chmod -R u=rwX,go=rX "$repository/dists"
for file in "$keyring" "$name.sources"; do
    chmod 644 "$work/$file"
    mv "$work/$file" "$repository/$file"
done
finished=yes
echo "apt-repository: $repository: $suite, ${architectures[*]}, signed"
