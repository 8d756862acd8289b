#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every check and test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh host windows wine wine64 wine10 signing desktop apt arm

# The ARM packages' Debian roots take minutes to make the first time (debootstrap under qemu):
# made now, beside the other tests; their step waits for them (the roots' cache is locked).
as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }
mkdir -p build
as_root bash -c 'source scripts/debian-root.sh
    cached_root_tar bookworm arm64 & cached_root_tar bookworm armhf & wait' >build/arm-roots.log 2>&1 &
trap wait EXIT

# The project's C and C++ sources: every .c, .cpp and .h file of the checkout outside the
# builds and hidden folders, the same with or without git.
mapfile -t sources < <(find . \( -path ./build -o -path './.*' \) -prune -o \
    -type f \( -name '*.c' -o -name '*.cpp' -o -name '*.h' \) -print | sort)
echo "== layout (clang-format, ${#sources[@]} files)"
clang-format --dry-run -Werror "${sources[@]}"

echo "== documentation links"
# Every relative link and #anchor of the project's Markdown files resolves; the checker's own tests.
/usr/bin/python3 scripts/check-links.py
/usr/bin/python3 tests/docs/test_links.py

echo "== host build and tests (g++)"
cmake --workflow --preset host
echo "== host build and tests (clang++)"
cmake --workflow --preset host-clang

echo "== test names (the same in both host builds)"
# Parameters print by value: names that held addresses would differ from build to build.
test_names() { ctest --test-dir "$1" -N | sed -n 's/^ *Test *#[0-9]*: //p'; }
diff <(test_names build/host) <(test_names build/host-clang)

echo "== static checks (clang-tidy)"
# Every source of the host build; the Windows-only ones are not in its compile database.
mapfile -t tidy < <(python3 -c 'import json, sys; print("\n".join(sorted(e["file"] for e in json.load(sys.stdin))))' <build/host/compile_commands.json)
clang-tidy -p build/host --quiet "${tidy[@]}" 2> >(grep -v 'warnings generated' >&2)

echo "== Windows executable and its tests"
cmake --workflow --preset windows

echo "== Debian packages for arm64 and armhf, checked against amd64's and run under qemu"
for preset in linux-release linux-release-arm64 linux-release-armhf; do
    cmake --workflow --preset "$preset" >/dev/null
done
# Roots of their own architecture and qemu in a private namespace: root's.
as_root /usr/bin/python3 tests/packages/arm_packages.py
