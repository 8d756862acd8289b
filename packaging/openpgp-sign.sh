#!/usr/bin/env bash
# Signs a release's files with its OpenPGP key, at the release's time, so that two runs give the
# same bytes; also exports the key's public part. The passphrase is read by gpg from its file.
# Usage: openpgp-sign.sh --key KEY [--password-file FILE] [--gnupghome DIR] --time EPOCH
#                        ACTION INPUT OUTPUT [ACTION INPUT OUTPUT ...]
#   KEY     an armored secret key file (imported into a private, temporary GnuPG home), or the
#           fingerprint of a secret key in DIR (GNUPGHOME or gpg's default without it)
#   ACTION  detach-sign (armored, detached), clearsign, detach-sign-binary (INPUT signed,
#           OUTPUT binary), export-key (INPUT ignored: the public key, binary, minimal)
set -euo pipefail

key='' password_file='' home=${GNUPGHOME:-} epoch=''
while [ $# -gt 0 ]; do
    case $1 in
        --key) key=$2; shift 2 ;;
        --password-file) password_file=$2; shift 2 ;;
        --gnupghome) home=$2; shift 2 ;;
        --time) epoch=$2; shift 2 ;;
        *) break ;;
    esac
done
fail() { echo "openpgp-sign: $*" >&2; exit 1; }
[ -n "$key" ] && [ -n "$epoch" ] || fail "usage: $0 --key KEY [--password-file FILE] --time EPOCH ACTION INPUT OUTPUT ..."
[ $(($# % 3)) -eq 0 ] && [ $# -gt 0 ] || fail "actions come as ACTION INPUT OUTPUT"

log=$(mktemp)
temporary=''
cleanup() {
    if [ -n "$temporary" ]; then
        GNUPGHOME=$temporary gpgconf --kill gpg-agent 2>/dev/null || true
        rm -rf "$temporary"
    fi
    rm -f "$log"
}
trap cleanup EXIT

# gpg's output is shown only when it fails; it never holds the passphrase.
quiet_gpg() {
    if ! gpg "$@" >>"$log" 2>&1; then
        cat "$log" >&2
        return 1
    fi
}

if [ -f "$key" ]; then
    # A short path of its own: gpg-agent's socket lives in it.
    temporary=$(mktemp -d "${TMPDIR:-/tmp}/openpgp-sign.XXXXXX")
    home=$temporary
    export GNUPGHOME=$home
    quiet_gpg --batch --import "$key" || fail "cannot import the key file $key"
    fingerprint=$(gpg --batch --with-colons --list-secret-keys | awk -F: '$1 == "fpr" { print $10; exit }')
    [ -n "$fingerprint" ] || fail "$key holds no secret key"
else
    [ -z "$home" ] || export GNUPGHOME=$home
    fingerprint=${key// /}
fi

options=(--batch --no-tty --pinentry-mode loopback --faked-system-time "$epoch!" --local-user "$fingerprint"
    --digest-algo SHA512 --no-emit-version --no-comments --yes)
if [ -n "$password_file" ]; then
    options+=(--passphrase-file "$password_file")
fi

while [ $# -gt 0 ]; do
    action=$1 input=$2 output=$3
    shift 3
    # Written beside, then renamed: a reader never sees half a signature.
    case $action in
        detach-sign) what=(--armor --detach-sign) ;;
        detach-sign-binary) what=(--detach-sign) ;;
        clearsign) what=(--clearsign) ;;
        export-key)
            quiet_gpg --batch --export-options export-minimal --output "$output.part" --export "$fingerprint" ||
                fail "cannot export the public key"
            mv "$output.part" "$output"
            continue ;;
        *) fail "unknown action $action" ;;
    esac
    rm -f "$output.part"
    if ! quiet_gpg "${options[@]}" "${what[@]}" --output "$output.part" "$input"; then
        rm -f "$output.part"
        fail "signing $input with the OpenPGP key $key failed (a wrong passphrase, or a key made after the release's time?)"
    fi
    mv "$output.part" "$output"
done
