#!/usr/bin/env bash
# Runs the Windows programs that scripts/build-windows.sh made under Wine: the
# core tests and the headless tests as Windows programs, then velmarr-headless.exe
# on a replay through translation rows and pass-through, whose output log must
# be the one the Linux program writes from the same files (when build/ has it).
#
# Wine runs in a private prefix under the build folder (build-windows/wine),
# made once, quietly, without a display. Extra arguments go to both test
# programs, e.g. `--gtest_filter=SafeFileWriter*`.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${VELMARR_WINDOWS_BUILD_DIR:-$root/build-windows}"
linux_build_dir="${VELMARR_BUILD_DIR:-$root/build}"
step="starting"
trap 'echo "test-windows: FAILED during: $step" >&2' ERR

export WINEPREFIX="$build_dir/wine" WINEARCH=win64 WINEDEBUG=-all
# No Mono or Gecko to offer, no window: the programs are console programs.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset DISPLAY WAYLAND_DISPLAY

if [ ! -f "$WINEPREFIX/.complete" ]; then
    step="making the Wine prefix $WINEPREFIX"
    rm -rf "$WINEPREFIX"
    wineboot --init >/dev/null 2>&1
    # Wine's null display driver: JUCE's message loop needs a (hidden) window,
    # which Wine cannot make without a display driver.
    wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1
    wineserver --wait
    touch "$WINEPREFIX/.complete"
fi

work="$(mktemp -d)"
cleanup() {
    wineserver --kill 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

for program in velmarr_core_tests velmarr_headless_tests; do
    step="running $program.exe under Wine"
    (cd "$build_dir" && wine "$build_dir/tests/$program.exe" --gtest_brief=1 \
        --gtest_output="xml:$build_dir/$program.xml" "$@")
done

step="playing a replay with velmarr-headless.exe under Wine"
bash "$root/tests/windows/headless_replay.sh" "$build_dir/velmarr-headless.exe" \
    "$linux_build_dir/velmarr-headless" "$work"
