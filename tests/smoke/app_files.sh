#!/usr/bin/env bash
# Starts the real Velmarr binary on a private X server with files that are not
# what they should be, and checks that it copes:
#  - a named pipe in place of app-settings.xml or window-placement.xml: the
#    window opens at the default size, SIGTERM ends it with status 0 and the
#    pipe is still a pipe;
#  - a replay file that is a link to /dev/zero, or 200 MB large: Velmarr does
#    not start; within seconds it names the file and the reason and exits with
#    status 1;
#  - run as an unprivileged user ("nobody" when the script runs as root, since
#    root may write anywhere) with a read-only settings folder: the window shows
#    the notice that settings cannot be saved, and Velmarr runs on.
# With VELMARR_SMOKE_PICTURES=<folder> it also saves a picture of the screen
# with the notice (needs ImageMagick's import).
set -u
source "$(dirname "${BASH_SOURCE[0]}")/../support/private_x.sh"
app="$1"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
pictures="${VELMARR_SMOKE_PICTURES:-}"
fail() { echo "FAIL: $*" >&2; [ -f "$work/app.log" ] && sed 's/^/  app: /' "$work/app.log" >&2; exit 1; }
note() { echo "$*" >&2; }

work="$(mktemp -d)"
chmod 755 "$work"
xvfb_pid=""
app_pids=()
cleanup() {
    for p in "${app_pids[@]}"; do kill -KILL "$p" 2>/dev/null; done
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    chmod -R u+w "$work" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

start_private_x "$work"

# A fresh home, runtime and settings folder for each start, owned by the user it runs as.
as_user=()
owner=""
if [ "$(id -u)" -eq 0 ]; then
    as_user=(setpriv --reuid=nobody --regid="$(id -g nobody)" --clear-groups --)
    owner="nobody:$(id -gn nobody)"
fi

fresh_folders() {   # name
    local base="$work/$1"
    mkdir -p "$base/home" "$base/run" "$base/settings" "$base/midi"
    chmod 700 "$base/run"
    [ -n "$owner" ] && chown -R "$owner" "$base"
    export HOME="$base/home" XDG_CONFIG_HOME="$base/home/.config" XDG_RUNTIME_DIR="$base/run"
    export VELMARR_APP_DATA_DIR="$base/settings"
    unset VELMARR_VIRTUAL_MIDI
    settings="$base/settings"
    midi="$base/midi"
}

start_app() {   # args... -> sets $pid
    "$@" >"$work/app.log" 2>&1 &
    pid=$!
    app_pids+=("$pid")
}

wait_for_window() {   # -> $window and its geometry $X $Y $WIDTH $HEIGHT
    window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Velmarr( - .*)?$' 2>/dev/null | head -n 1)
    [ -n "$window" ] || fail "no visible window titled Velmarr"
    eval "$(xdotool getwindowgeometry --shell "$window")"
}

quit_with_sigterm() {   # what
    kill -TERM "$pid"
    wait_for_exit "$pid" 5
    [ "$status" -eq 0 ] || fail "$1: SIGTERM gave exit status $status"
}

# The notice lies over the foot of the table, at (306, 589) in the view's 1253 x 834
# pixels (to_screen, in private_x.sh); the accent bar down its left edge is at
# view x 314 to 317.
notice_shown() {   # the accent bar's teal: green well above red
    local c; c=$(python3 -B "$here/../e2e/screen.py" colour $(to_screen 315 626))
    [ $(( 16#${c:2:2} )) -gt $(( 16#${c:0:2} + 12 )) ]
}

# --- a named pipe where a settings file belongs --------------------------------
# Placements are written from the first show on: with a pipe in their place the
# notice shows; with one in place of the settings file (written only after a
# change) it does not.
for name in app-settings.xml window-placement.xml; do
    fresh_folders "pipe-$name"
    mkfifo "$settings/$name"
    start_app "${as_user[@]}" "$app"
    wait_for_window
    [ "$WIDTH" -eq 1253 ] && [ "$HEIGHT" -eq 834 ] || fail "$name a pipe: window ${WIDTH}x$HEIGHT, expected 1253x834"
    if [ "$name" = window-placement.xml ]; then
        until_true 5 notice_shown || fail "$name a pipe: no notice"
    else
        sleep 1
        notice_shown && fail "$name a pipe: a notice, though nothing failed yet"
    fi
    quit_with_sigterm "$name a pipe"
    [ -p "$settings/$name" ] || fail "$name is no longer a named pipe"
    note "$name a named pipe: the window opened with defaults, SIGTERM ended it"
done

# --- replay files that are no plain files, or too large ------------------------
replay_refused() {   # what file reason
    start_app "${as_user[@]}" "$app" --virtual-midi="$midi"
    wait_for_exit "$pid" 10
    [ "$status" -eq 1 ] || fail "$1: exit status $status, expected 1"
    grep -qF "Unreadable replay file $2: $3" "$work/app.log" || fail "$1: not the expected message"
    note "$1: refused with '$(head -n 1 "$work/app.log")'"
}

fresh_folders zero
ln -s /dev/zero "$midi/Zero.replay"
replay_refused "replay linked to /dev/zero" "$midi/Zero.replay" "A device, not a regular file"

fresh_folders big
printf '0 90 3C 64\n' >"$midi/Big.replay"
truncate -s 200M "$midi/Big.replay"
replay_refused "200 MB replay" "$midi/Big.replay" "Larger than 16 MiB"

# --- a read-only settings folder -------------------------------------------------
fresh_folders read-only
chmod 555 "$settings"
start_app "${as_user[@]}" "$app"
wait_for_window
until_true 5 notice_shown || fail "no notice that the settings cannot be saved"
[ -n "$pictures" ] && command -v import >/dev/null && mkdir -p "$pictures" && import -window root "$pictures/settings-notice.png"
sleep 0.3
kill -0 "$pid" 2>/dev/null || fail "Velmarr ended after the notice"
quit_with_sigterm "read-only settings folder"
[ -z "$(ls -A "$settings")" ] || fail "something was written into the read-only folder"
note "read-only settings folder: the notice showed, Velmarr ran on and quit cleanly"
echo "unusual files smoke test passed"
