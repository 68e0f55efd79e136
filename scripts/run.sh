#!/usr/bin/env bash
# Builds Velmarr if needed and starts it. Without a display it runs on a virtual
# X server (Xvfb) and says so; end it with Ctrl+C.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${VELMARR_BUILD_DIR:-$root/build}"

bash "$root/scripts/build.sh" --target Velmarr

app="$build_dir/Velmarr_artefacts/Release/Velmarr"
if [ -z "${DISPLAY:-}" ] && [ "$(uname)" = Linux ]; then
    echo "run: no display found; starting Velmarr on a virtual X server (xvfb-run). Press Ctrl+C to end it."
    exec xvfb-run -a -s "-screen 0 1920x1080x24" "$app" "$@"
fi
exec "$app" "$@"
