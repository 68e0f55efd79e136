# Sourced by the scripts that start Velmarr on a private X server (smoke, end to
# end, window sessions, package). The script defines fail (message) first.

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }

until_true() {   # seconds command... -> 0 once the command succeeds, 1 after the time
    local deadline=$(( $(now_ms) + $1 * 1000 )); shift
    until "$@"; do
        [ "$(now_ms)" -lt "$deadline" ] || return 1
        sleep 0.03
    done
}

wait_for_exit() {   # pid seconds -> sets $status to the exit status, or fails
    local p=$1 deadline=$(( $(now_ms) + $2 * 1000 ))
    while kill -0 "$p" 2>/dev/null; do
        [ "$(now_ms)" -lt "$deadline" ] || fail "process $p still running after $2 s"
        sleep 0.03
    done
    status=0
    { wait "$p"; } 2>/dev/null || status=$?
}

start_private_x() {   # folder -> $xvfb_pid and DISPLAY, an X server on the first free display
    Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$1/display" 2>"$1/xvfb.log" &
    xvfb_pid=$!
    until_true 5 test -s "$1/display" || fail "Xvfb did not start"
    export DISPLAY=":$(tr -d '\n' < "$1/display")"
}

begin_app_session() {   # -> $work, $app_pid, a private X server, home and settings folder; all gone at exit
    work="$(mktemp -d)"
    xvfb_pid=""
    app_pid=""
    trap 'end_app_session' EXIT
    start_private_x "$work"
    export HOME="$work/home"
    export XDG_CONFIG_HOME="$HOME/.config"
    export VELMARR_APP_DATA_DIR="$work/appdata"
    export VELMARR_UPDATE_BASE_URL=""
    mkdir -p "$HOME" "$VELMARR_APP_DATA_DIR"
}

play_on_virtual_devices() {   # seconds -> $sent: Velmarr runs on $work/midi that long after its
    # window shows, ends with SIGTERM (exit 0 within 5 s), and $sent holds what reached the virtual
    # output, one message a line in upper-case hex, without the times
    "$app" --virtual-midi="$work/midi" >"$work/app.log" 2>&1 &
    app_pid=$!
    timeout 20 xdotool search --sync --onlyvisible --name '^Velmarr( - .*)?$' >/dev/null 2>&1 \
        || { cat "$work/app.log" >&2; fail "no visible window titled Velmarr"; }

    sleep "$1"
    kill -TERM "$app_pid"
    wait_for_exit "$app_pid" 5
    app_pid=""
    [ "$status" -eq 0 ] || { cat "$work/app.log" >&2; fail "exit status $status"; }

    log="$work/midi/output.log"
    [ -s "$log" ] || fail "nothing was sent to the virtual output"
    sent="$(sed -e 's/#.*//' -e '/^[[:space:]]*$/d' "$log" | cut -d' ' -f2- | tr 'a-f' 'A-F')"
}

end_app_session() {
    [ -n "$app_pid" ] && kill -KILL "$app_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}

# Points in the view's own 1253 x 834 pixels: the main component scales the view
# uniformly into the window's content area below the 32-pixel title bar and
# centres it. Needs the window's geometry in X, Y, WIDTH and HEIGHT (from
# `xdotool getwindowgeometry --shell`).
to_screen() {   # x y -> "X Y" on the screen
    awk -v dx="$1" -v dy="$2" -v X="$X" -v Y="$Y" -v W="$WIDTH" -v H="$HEIGHT" 'BEGIN {
        cw = W; ch = H - 32
        s = ch / 834; if (cw / 1253 < s) s = cw / 1253
        ox = (cw - s * 1253) / 2; oy = (ch - s * 834) / 2
        printf "%d %d", int(X + ox + s * dx + 0.5), int(Y + 32 + oy + s * dy + 0.5) }'
}
