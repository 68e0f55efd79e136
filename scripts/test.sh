#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test with CTest:
# the unit tests, the application smoke test and the window sessions (on a virtual X server when
# there is no display).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${VELMARR_BUILD_DIR:-$root/build}"

bash "$root/scripts/build.sh"

cd "$build_dir"
if [ -z "${DISPLAY:-}" ] && [ "$(uname)" = Linux ]; then
    exec xvfb-run -a -s "-screen 0 1920x1080x24" ctest --output-on-failure "$@"
fi
exec ctest --output-on-failure "$@"
