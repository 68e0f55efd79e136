#!/usr/bin/env bash
# Starts the real Velmarr binary on a private X server and checks that:
#  - its main window is mapped, titled "Velmarr", with 1253 x 834 of content
#    below the 32-pixel title bar;
#  - a second start opens no second window and ends by itself;
#  - SIGTERM, SIGINT and a click on the window's close button each end it with
#    exit status 0 within a few seconds.
set -u
app="$1"
fail() { echo "FAIL: $*" >&2; exit 1; }

work="$(mktemp -d)"
xvfb_pid=""
app_pids=()
cleanup() {
    for p in "${app_pids[@]}"; do kill -KILL "$p" 2>/dev/null; done
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

# A private X server on the first free display, and a private home folder, so the
# test touches neither the user's screen nor their settings.
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
[ -s "$work/display" ] || fail "Xvfb did not start"
export DISPLAY=":$(tr -d '\n' < "$work/display")"
export HOME="$work/home"
export XDG_CONFIG_HOME="$HOME/.config"
mkdir -p "$HOME"

wait_for_exit() {   # pid seconds -> sets $status to the exit status, or fails
    local pid=$1 deadline=$(( $(date +%s%N) / 1000000 + $2 * 1000 ))
    while kill -0 "$pid" 2>/dev/null; do
        [ $(( $(date +%s%N) / 1000000 )) -lt $deadline ] || fail "process $pid still running after $2 s"
        sleep 0.05
    done
    status=0
    wait "$pid" || status=$?
}

visible_windows() { xdotool search --onlyvisible --name '^Velmarr$' 2>/dev/null | wc -l; }

for way in TERM INT close-button; do
    started=$(date +%s%N)
    "$app" >"$work/app.log" 2>&1 &
    pid=$!
    app_pids+=($pid)
    window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Velmarr$' 2>/dev/null | head -n 1)
    [ -n "$window" ] || { cat "$work/app.log" >&2; fail "no visible window titled Velmarr"; }
    echo "window mapped after $(( ($(date +%s%N) - started) / 1000000 )) ms" >&2

    eval "$(xdotool getwindowgeometry --shell "$window")"
    # The window draws its own 1-pixel frame and a 32-pixel title bar around the content.
    [ "$WIDTH" -eq $(( 1253 + 2 )) ] || fail "window width $WIDTH, expected 1253 content + 2 frame"
    [ "$HEIGHT" -eq $(( 834 + 32 + 2 )) ] || fail "window height $HEIGHT, expected 834 content + 32 title bar + 2 frame"

    if [ "$way" = TERM ]; then
        "$app" >"$work/second.log" 2>&1 &
        second=$!
        app_pids+=($second)
        wait_for_exit "$second" 10
        [ "$status" -eq 0 ] || fail "second instance exited with $status"
        [ "$(visible_windows)" -eq 1 ] || fail "expected exactly one Velmarr window after a second start"
    fi

    if [ "$way" = close-button ]; then
        # The close button is the rightmost of the title bar's buttons.
        xdotool mousemove --window "$window" $(( WIDTH - 14 )) 16 click 1
    else
        kill -"$way" "$pid"
    fi
    wait_for_exit "$pid" 5
    [ "$status" -eq 0 ] || { cat "$work/app.log" >&2; fail "$way: exit status $status"; }
    echo "$way: exited cleanly" >&2
done
echo "app smoke test passed"
