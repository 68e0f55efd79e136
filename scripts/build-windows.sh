#!/usr/bin/env bash
# Cross-builds Velmarr's Windows programs on Debian with MinGW-w64 (GCC 12, posix
# threads) into build-windows/ (Release): velmarr-headless.exe and the core and
# headless tests as Windows programs, which scripts/test-windows.sh runs under
# Wine. Extra arguments go to the build step, e.g. `--target velmarr_core_tests`.
#
# JUCE is built from a copy of the unpacked modules (build-windows/juce-root)
# with patches/mingw-juce.patch applied; the Linux build's modules stay as they
# are. Safe to rerun: the copy is made again only when the modules or the patch
# change, and CMake configures once.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${VELMARR_WINDOWS_BUILD_DIR:-$root/build-windows}"
step="starting"
trap 'echo "build-windows: FAILED during: $step" >&2' ERR

step="installing what is missing"
bash "$root/scripts/install-deps.sh" --windows

deps_root="$root/.deps/root"
modules="$deps_root/usr/share/juce/modules"
juce_patch="$root/patches/mingw-juce.patch"
copy_root="$build_dir/juce-root"
copy_modules="$copy_root/usr/share/juce/modules"

step="checking the MinGW-w64 compiler"
command -v x86_64-w64-mingw32-g++-posix >/dev/null \
    || { echo "build-windows: x86_64-w64-mingw32-g++-posix not found (Debian's g++-mingw-w64-x86-64-posix)" >&2; false; }

# The copy's fingerprint: the unpacked JUCE revision and Linux patches, and the MinGW patch.
step="making the MinGW build's copy of the JUCE modules"
fingerprint="$(cat "$deps_root/.complete" "$root"/patches/juce-*.patch "$juce_patch" | sha256sum | cut -d' ' -f1)"
if [ "$(cat "$copy_root/.complete" 2>/dev/null)" != "$fingerprint" ]; then
    rm -rf "$copy_root"
    mkdir -p "$copy_root/usr/share/juce" "$copy_root/usr/share/fonts/truetype"
    cp -a "$modules" "$copy_modules"
    step="applying $(basename "$juce_patch") to the copy of the JUCE modules"
    patch -p1 --fuzz=0 -d "$copy_modules" --forward --no-backup-if-mismatch -s -f < "$juce_patch"
    # JUCE's CMake functions and the fonts are used as they are.
    for cmake_dir in "$deps_root"/usr/lib/*/cmake; do
        mkdir -p "$copy_root/${cmake_dir#"$deps_root"/}"
        cp -a "$cmake_dir"/JUCE-* "$copy_root/${cmake_dir#"$deps_root"/}/"
    done
    ln -s "$deps_root/usr/share/fonts/truetype/montserrat" "$copy_root/usr/share/fonts/truetype/montserrat"
    echo "$fingerprint" > "$copy_root/.complete"
fi

if [ ! -f "$build_dir/CMakeCache.txt" ]; then
    step="configuring the Windows build in $build_dir"
    cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$root/cmake/MinGW-w64-x86_64.cmake" \
        -DVELMARR_BUILD_WINDOW=OFF -DVELMARR_BUILD_BENCHMARKS=OFF \
        -DVELMARR_DEPS_ROOT="$copy_root" \
        -DVELMARR_PUGIXML_SOURCE_DIR="$root/.deps/windows/pugixml" \
        -DVELMARR_GTEST_SOURCE_DIR=/usr/src/googletest
fi

step="building the Windows programs in $build_dir"
if [ $# -eq 0 ]; then
    set -- --target velmarr-headless velmarr_core_tests velmarr_headless_tests
fi
cmake --build "$build_dir" --parallel "$(nproc)" "$@"
