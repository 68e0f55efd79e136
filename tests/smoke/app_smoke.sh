#!/usr/bin/env bash
# Starts the real Velmarr binary on a private X server, with a private home and
# runtime folder, and checks:
#  - SIGTERM during start-up (while a large replay folder is read) ends it with
#    status 0;
#  - SIGTERM while two live writers flood it with controllers ends it with
#    status 0 within a second, its resident memory steady meanwhile;
#  - the first start opens the window at the default size, titled "Velmarr";
#  - moving and resizing the window is saved to the placement file, and the next
#    start opens the window there;
#  - a second start ends with status 0 and opens no second window; after the
#    close button has hidden the window (the process keeps running) a second
#    start shows it again, mapped and above the other windows;
#  - "Quit" from the tray menu, SIGINT, SIGTERM and SIGHUP (the terminal it was
#    started from closing) each end it with status 0 and the placement file
#    holding the last bounds; a setting changed just before the signal is in
#    the settings file;
#  - the first close says once, in a box, that Velmarr keeps running in the
#    tray; later closes, in this run or the next, say nothing;
#  - hidden in the tray with no MIDI it costs at most 0.5 % of a core and 60
#    wake-ups a second (measured over 20 s); shown and idle, with the pointer
#    away, at most 1 % and 150 wake-ups a second (generous: the goal is 0.3 % and
#    60, and the machine is shared);
#  - under a window manager (openbox), drags of the resize corner that grow and
#    shrink the window, the pointer coming back over the window between them,
#    each give the size dragged to at the content's ratio, and the title bar
#    still moves the window afterwards;
#  - the tray icon docks in an XEmbed tray (trayer) at a usable size;
#  - after a crash (SIGKILL) the next start runs normally;
#  - a start that waits for an instance that holds the lock but does not
#    answer ends with status 0 as soon as SIGTERM comes, not after its wait.
# With VELMARR_SMOKE_PICTURES=<folder> it also saves pictures of the whole
# screen with the window and with the tray menu open (needs ImageMagick's import).
set -u
source "$(dirname "${BASH_SOURCE[0]}")/../support/private_x.sh"
source "$(dirname "${BASH_SOURCE[0]}")/../support/idle_cost.sh"
app="$1"
pictures="${VELMARR_SMOKE_PICTURES:-}"
fail() { echo "FAIL: $*" >&2; [ -f "$work/app.log" ] && sed 's/^/  app: /' "$work/app.log" >&2; exit 1; }
note() { echo "$*" >&2; }
terminate_timed() {   # pid -> SIGTERM, then $status and $took (ms until it ended)
    local signalled; signalled=$(now_ms)
    kill -TERM "$1"
    wait_for_exit "$1" 5
    took=$(( $(now_ms) - signalled ))
}

work="$(mktemp -d)"
xvfb_pid=""
app_pids=()
cleanup() {
    for p in "${app_pids[@]}"; do kill -KILL "$p" 2>/dev/null; done
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

start_private_x "$work"
export HOME="$work/home"
export XDG_CONFIG_HOME="$HOME/.config"
export XDG_RUNTIME_DIR="$work/run"
unset VELMARR_APP_DATA_DIR VELMARR_VIRTUAL_MIDI
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
placement="$XDG_CONFIG_HOME/Orvane/Velmarr/window-placement.xml"
settings="$XDG_CONFIG_HOME/Orvane/Velmarr/app-settings.xml"

start_app() {   # args... -> sets $pid
    "$app" "$@" >"$work/app.log" 2>&1 &
    pid=$!
    app_pids+=("$pid")
}

main_window() { xdotool search --onlyvisible --name '^Velmarr( - .*)?$' 2>/dev/null; }
visible_windows() { main_window | wc -l; }
no_window() { [ "$(visible_windows)" -eq 0 ]; }
one_window() { [ "$(visible_windows)" -eq 1 ]; }
map_state() { xwininfo -id "$1" | sed -n 's/^ *Map State: //p'; }
# Top-level windows are listed from the top of the stack down: a smaller number is higher.
stacking_position() { xwininfo -root -children | grep -n "^ *$(printf '0x%x' "$1") " | cut -d: -f1; }

wait_for_window() {   # -> sets $window and its geometry $X $Y $WIDTH $HEIGHT
    local started; started=$(now_ms)
    window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Velmarr( - .*)?$' 2>/dev/null | head -n 1)
    [ -n "$window" ] || fail "no visible window titled Velmarr"
    note "window mapped after $(( $(now_ms) - started )) ms"
    eval "$(xdotool getwindowgeometry --shell "$window")"
}

saved_bounds() {   # the x y width height in the placement file
    [ -f "$placement" ] || return 0
    local text; text=$(tr -d '\r\n' < "$placement")
    for a in x y width height; do
        printf '%s ' "$(grep -o " $a=\"[-0-9]*\"" <<<"$text" | head -n 1 | tr -dc '0-9-')"
    done
}

placement_is() { [ "$(saved_bounds)" = "$* " ]; }

close_to_tray() {   # clicks the close button until the window hides, for at most 15 s
    # A freshly shown window on a loaded machine may not take the first click yet: the state
    # is waited for, and the click given again while the window is still shown.
    local deadline=$(( $(now_ms) + 15000 ))
    while ! no_window; do
        [ "$(now_ms)" -lt "$deadline" ] || return 1
        xdotool mousemove --window "$window" $(( WIDTH - 14 )) 16 click 1
        until_true 3 no_window && return 0
    done
}

move_and_resize() {   # x y width height: as a user would, then waits until it is saved
    xdotool windowsize "$window" "$3" "$4" windowmove "$window" "$1" "$2"
    until_true 15 placement_is "$@" || fail "placement file holds '$(saved_bounds)', expected '$*'"
    eval "$(xdotool getwindowgeometry --shell "$window")"
}

# The listening-channel button of channel 16, on the screen: its centre is at
# (1189, 90) of the view.
channel_16_on_screen() { to_screen 1189 90; }
channel_16_setting() { [ -f "$settings" ] && tr -d '\r\n' < "$settings" | grep -o '<Channel index="16"[^>]*>' | grep -o 'enabled="[^"]*"'; }

picture() {   # name
    [ -n "$pictures" ] && command -v import >/dev/null || return 0
    mkdir -p "$pictures"
    import -window root "$pictures/$1.png" && note "picture: $pictures/$1.png"
}

# --- SIGTERM during start-up ------------------------------------------------
# A replay folder that takes over a second to read. (A signal in the first few
# tens of milliseconds, while the system still loads the program's libraries,
# comes before any of the program's code can catch it.)
mkdir -p "$work/midi"
awk 'BEGIN { for (i = 0; i < 400000; i++) printf "%d 90 3C 64\n", i }' > "$work/midi/Big.replay"
for delay in 0.3 1.0; do
    start_app --virtual-midi="$work/midi"
    sleep "$delay"
    kill -TERM "$pid"
    wait_for_exit "$pid" 10
    [ "$status" -eq 0 ] || fail "SIGTERM $delay s into start-up: exit status $status"
    note "SIGTERM $delay s into start-up: exited cleanly"
done
[ "$(visible_windows)" -eq 0 ] || fail "a window outlived its process"

# --- SIGTERM during a flood ---------------------------------------------------
# Two live inputs, each written as fast as a pipe takes it: running-status
# controllers (the status once, then data bytes only).
mkdir -p "$work/flood"
mkfifo "$work/flood/A.pipe" "$work/flood/B.pipe"
start_app --virtual-midi="$work/flood"
flooded=$pid
wait_for_window
writers=()
for input in A:B0 B:B1; do
    ( echo "${input#*:} 07 40"; yes "07 41" ) > "$work/flood/${input%%:*}.pipe" 2>/dev/null &
    writers+=($!)
done
resident() { awk '/^VmRSS:/ { print $2 }' "/proc/$flooded/status"; }
sleep 1
first_rss=$(resident)
sleep 2
last_rss=$(resident)
[ "$last_rss" -lt $(( first_rss + 20000 )) ] || fail "resident memory grew from $first_rss kB to $last_rss kB in 2 s of flood"
terminate_timed "$flooded"
kill "${writers[@]}" 2>/dev/null
[ "$status" -eq 0 ] || fail "SIGTERM during a flood: exit status $status"
[ "$took" -lt 1000 ] || fail "SIGTERM during a flood answered after $took ms"
note "SIGTERM during a flood: exited cleanly after $took ms, resident memory $first_rss kB then $last_rss kB"

# --- first run: default size, second starts, close to tray, Quit from the tray ---
start_app
first=$pid
wait_for_window
[ "$WIDTH" -eq 1253 ] && [ "$HEIGHT" -eq 834 ] || fail "first window ${WIDTH}x$HEIGHT, expected 1253x834"
[ "$X" -eq 334 ] && [ "$Y" -eq 123 ] || fail "first window at $X,$Y, expected centred at 334,123"
until_true 15 placement_is 334 123 1253 834 || fail "shown window not saved: '$(saved_bounds)'"
picture window

# A second start while the window is shown.
start_app
wait_for_exit "$pid" 10
[ "$status" -eq 0 ] || fail "second start exited with $status"
[ "$(visible_windows)" -eq 1 ] || fail "expected exactly one Velmarr window after a second start"
kill -0 "$first" 2>/dev/null || fail "the running instance ended on a second start"

# The tray icon is the process's other top-level window. Without a tray manager
# on this X server it is a plain window; it is put above the main window so
# that raising the main window later shows.
tray=""
for w in $(xdotool search --pid "$first" 2>/dev/null); do
    [ "$w" != "$window" ] && [ "$(map_state "$w")" = IsViewable ] && tray=$w
done
[ -n "$tray" ] || fail "no tray icon window"
xdotool windowsize "$tray" 32 32 windowmove "$tray" 1700 900 windowraise "$tray"

# What it costs while it waits, shown and then hidden in the tray (the pointer
# away from both windows).
idle_seconds=${VELMARR_IDLE_SECONDS:-20}
xdotool mousemove 5 5
sleep 1
measure_idle_cost "$first" "$idle_seconds"
note "shown and idle: $cpu_percent % of a core, $wakeups wake-ups a second (over $idle_seconds s)"
idle_cost_within 1 150 || fail "shown and idle it costs $cpu_percent % of a core and $wakeups wake-ups a second"

# The close button (rightmost in the title bar) hides the window only.
close_to_tray || fail "close button did not hide the window"

# The first close says where Velmarr went; Return closes the box.
tray_notice() { xdotool search --onlyvisible --name '^Velmarr is still running$' 2>/dev/null | head -n 1; }
notice_shown() { [ -n "$(tray_notice)" ]; }
notice_gone() { [ -z "$(tray_notice)" ]; }
until_true 15 notice_shown || fail "the first close did not say that Velmarr keeps running"
kill -0 "$first" 2>/dev/null || fail "closing the window ended the process"
note "close button: window hidden, process running"
notice=$(tray_notice)
picture tray-notice
xdotool key --window "$notice" Return 2>/dev/null # the box is gone before the key is released
until_true 15 notice_gone || fail "Return did not close the tray notice"
until_true 15 grep -q '<TrayNotice shown="1"/>' "$settings" ||
    fail "the settings file does not remember the tray notice"
note "first close: the tray notice was shown and is remembered"

xdotool mousemove 5 5
sleep 1
measure_idle_cost "$first" "$idle_seconds"
note "hidden in the tray: $cpu_percent % of a core, $wakeups wake-ups a second (over $idle_seconds s)"
idle_cost_within 0.5 60 || fail "hidden in the tray it costs $cpu_percent % of a core and $wakeups wake-ups a second"

# A second start brings it back, mapped and above the tray icon.
start_app
wait_for_exit "$pid" 10
[ "$status" -eq 0 ] || fail "second start (hidden window) exited with $status"
until_true 15 one_window || fail "second start did not show the hidden window"
# The hidden window was taken off the desktop: it comes back as a new native window.
window=$(main_window | head -n 1)
[ "$(map_state "$window")" = IsViewable ] || fail "window is $(map_state "$window") after a second start"
[ "$(stacking_position "$window")" -lt "$(stacking_position "$tray")" ] || fail "window not raised by a second start"
note "second start: window shown and raised"

move_and_resize 200 150 1100 732

# "Quit" from the tray menu: a click on the icon opens the menu at the mouse
# (clicked at the icon's top left corner, so the menu leaves the icon in
# sight), its last item is "Quit".
xdotool mousemove --window "$tray" 1 1 click 1
menu=""
find_menu() {
    for w in $(xdotool search --pid "$first" 2>/dev/null); do
        [ "$w" != "$window" ] && [ "$w" != "$tray" ] && [ "$(map_state "$w")" = IsViewable ] && menu=$w && return 0
    done
    return 1
}
until_true 15 find_menu || fail "tray click opened no menu"
eval "$(xdotool getwindowgeometry --shell "$menu" | sed 's/^/MENU_/')"
note "tray menu ${MENU_WIDTH}x$MENU_HEIGHT at $MENU_X,$MENU_Y"
xdotool mousemove --window "$menu" $(( MENU_WIDTH / 2 )) $(( MENU_HEIGHT - 8 )) sleep 0.3
picture tray-menu
xdotool click 1
wait_for_exit "$first" 5
[ "$status" -eq 0 ] || fail "Quit from the tray: exit status $status"
placement_is 200 150 1100 732 || fail "after Quit the placement file holds '$(saved_bounds)'"
note "Quit from the tray: exited cleanly, placement kept"

# --- later runs: placement restored; SIGINT, SIGTERM; a crash leaves nothing in the way ---
# Sizes of the window's ratio (1001 / 666 and 1100 / 732 round to 1253 / 834),
# so the fit to the ratio after the first show leaves them as they are.
expected=(200 150 1100 732)
run=0
for way in INT TERM HUP KILL; do
    run=$(( run + 1 ))
    start_app
    wait_for_window
    [ "$X $Y $WIDTH $HEIGHT" = "${expected[*]}" ] || fail "window opened at $X $Y $WIDTH $HEIGHT, expected ${expected[*]}"
    expected=($(( 250 + 10 * run )) $(( 100 + 20 * run )) 1001 666)
    move_and_resize "${expected[@]}"
    if [ "$way" = HUP ]; then
        # A setting changed a moment before the hang-up: the settings writer
        # waits a quarter of a second before writing, so only the quit path
        # puts it in the file.
        channel_before=$(channel_16_setting)
        xdotool mousemove $(channel_16_on_screen) click 1 sleep 0.1
    fi
    kill -"$way" "$pid"
    wait_for_exit "$pid" 5
    if [ "$way" = KILL ]; then
        [ "$status" -eq 137 ] || fail "SIGKILL: exit status $status"
    else
        [ "$status" -eq 0 ] || fail "$way: exit status $status"
    fi
    placement_is "${expected[@]}" || fail "after $way the placement file holds '$(saved_bounds)'"
    if [ "$way" = HUP ]; then
        channel_after=$(channel_16_setting)
        [ -n "$channel_after" ] && [ "$channel_after" != "$channel_before" ] ||
            fail "the channel switched just before SIGHUP is not in the settings file ('$channel_before' -> '$channel_after')"
        note "HUP: the channel switched 0.1 s before is in the settings file ($channel_after)"
    fi
    note "$way: exited with $status, window had opened at the saved placement"
done

# After the crash: a fresh start runs and takes over.
start_app
wait_for_window
kill -TERM "$pid"
wait_for_exit "$pid" 5
[ "$status" -eq 0 ] || fail "start after a crash: exit status $status"
note "start after a crash: ran and exited cleanly"

# --- SIGTERM while waiting for an instance that does not answer -------------
# The lock held by a process that reads no pipe: a start waits up to 5 s for
# the running instance to answer, unless a quit signal comes first.
lock=$(ls "$XDG_RUNTIME_DIR"/velmarr-*.lock 2>/dev/null | head -n 1)
[ -n "$lock" ] || fail "no lock file in the runtime folder"
( flock -n 9 && exec sleep 30 ) 9>"$lock" &
holder=$!
app_pids+=("$holder")
lock_held() { ! flock -n "$lock" true; }
until_true 15 lock_held || fail "the lock's holder did not take the lock"
start_app
sleep 0.5
kill -0 "$pid" 2>/dev/null || fail "the start did not wait for the lock's holder"
terminate_timed "$pid"
kill "$holder" 2>/dev/null
[ "$status" -eq 0 ] || fail "SIGTERM while waiting for the running instance: exit status $status"
[ "$took" -lt 1000 ] || fail "SIGTERM while waiting for the running instance answered after $took ms"
note "SIGTERM while waiting for an instance that does not answer: exited cleanly after $took ms"

# --- resizing under a window manager ------------------------------------------
# A window manager offers to take over resizes; the window must keep doing them
# itself, or the window leaves its ratio and the next drag starts from stale bounds.
if command -v openbox >/dev/null; then
    openbox >"$work/openbox.log" 2>&1 &
    wm_pid=$!
    app_pids+=("$wm_pid")
    wm_up() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
    until_true 15 wm_up || fail "openbox did not start: $(cat "$work/openbox.log")"
    start_app
    wait_for_window
    ratio_kept() {   # the window at the content's 1253 : 834, to a pixel
        awk -v w="$WIDTH" -v h="$HEIGHT" 'BEGIN { d = w - h * 1253 / 834; exit !(d > -2 && d < 2) }'
    }
    corner_drag() {   # dx dy: from the resize corner, in steps, then released
        local cx=$(( X + WIDTH - 4 )) cy=$(( Y + HEIGHT - 4 )) i
        xdotool mousemove "$cx" "$cy" sleep 0.2 mousedown 1
        for i in 1 2 3 4 5 6; do xdotool mousemove $(( cx + $1 * i / 6 )) $(( cy + $2 * i / 6 )) sleep 0.03; done
        xdotool mouseup 1 sleep 0.4
        eval "$(xdotool getwindowgeometry --shell "$window")"
    }
    for d in "120 60" "120 60" "-200 -100" "120 60"; do
        before_width=$WIDTH
        corner_drag $d
        ratio_kept || fail "after a corner drag by $d the window is ${WIDTH}x$HEIGHT, off the content's ratio"
        [ $(( WIDTH - before_width )) -ge $(( ${d%% *} - 40 )) ] && [ $(( WIDTH - before_width )) -le $(( ${d%% *} + 40 )) ] ||
            fail "a corner drag by $d took the width from $before_width to $WIDTH"
        # The pointer back over the window, as a user reaching for a control.
        xdotool mousemove $(( X + 300 )) $(( Y + 300 )) sleep 0.3
        after="$(xdotool getwindowgeometry --shell "$window" | grep -E 'WIDTH|HEIGHT' | tr '\n' ' ')"
        [ "$after" = "WIDTH=$WIDTH HEIGHT=$HEIGHT " ] || fail "the window changed to $after when the pointer came back over it"
    done
    title_x=$X
    xdotool mousemove $(( X + 200 )) $(( Y + 12 )) sleep 0.2 mousedown 1 mousemove $(( X + 260 )) $(( Y + 52 )) sleep 0.2 \
        mousemove $(( X + 300 )) $(( Y + 72 )) sleep 0.2 mouseup 1 sleep 0.4
    eval "$(xdotool getwindowgeometry --shell "$window")"
    [ "$X" -gt "$title_x" ] || fail "the title bar did not move the window after the resizes"
    note "openbox: four corner drags kept the content's ratio (last ${WIDTH}x$HEIGHT), the title bar still moves the window"
    terminate_timed "$pid"
    [ "$status" -eq 0 ] || fail "SIGTERM under openbox: exit status $status"
    kill "$wm_pid" 2>/dev/null
    wait "$wm_pid" 2>/dev/null
else
    note "openbox not installed: the window manager check is skipped"
fi

# --- docked in an XEmbed tray -------------------------------------------------
# trayer embeds icons with XEmbed and keeps the size an icon's window has when it
# docks. The icon must be inside the tray at a usable size, and a click on it
# must open the menu, whose "Setup" shows the window again.
if command -v trayer >/dev/null; then
    trayer --edge bottom --align right --widthtype request --height 32 >"$work/trayer.log" 2>&1 &
    trayer_pid=$!
    app_pids+=("$trayer_pid")
    trayer_up() { xdotool search --name '^panel$' >/dev/null 2>&1; }
    until_true 15 trayer_up || fail "trayer did not start: $(cat "$work/trayer.log")"
    start_app
    wait_for_window
    parent_of() { xwininfo -id "$1" -tree | sed -n 's/^ *Parent window id: \(0x[0-9a-f]*\).*/\1/p'; }
    root_id=$(xwininfo -root | sed -n 's/^xwininfo: Window id: \(0x[0-9a-f]*\).*/\1/p')
    docked=""
    find_docked() {
        for w in $(xdotool search --pid "$pid" 2>/dev/null); do
            [ "$(parent_of "$w")" != "$root_id" ] && [ "$(map_state "$w")" = IsViewable ] && docked=$w && return 0
        done
        return 1
    }
    until_true 15 find_docked || fail "the tray icon did not dock in trayer"
    eval "$(xdotool getwindowgeometry --shell "$docked" | sed 's/^/ICON_/')"
    [ "$ICON_WIDTH" -ge 16 ] && [ "$ICON_HEIGHT" -ge 16 ] || fail "docked icon is ${ICON_WIDTH}x$ICON_HEIGHT"
    picture tray-docked
    close_to_tray || fail "close button did not hide the window (trayer running)"
    sleep 0.5
    [ -z "$(tray_notice)" ] || fail "the tray notice was shown again in a later run"
    first=$pid
    tray=$docked
    # Without a window manager, the X focus can leave a freshly opened menu, which
    # then closes itself before its item is reached; it is opened again then. A
    # click on "Setup" in a menu that is still open must show the window.
    for attempt in 1 2 3; do
        menu=""
        xdotool mousemove --window "$docked" 4 4 click 1
        until_true 15 find_menu || fail "a click on the docked icon opened no menu"
        eval "$(xdotool getwindowgeometry --shell "$menu" | sed 's/^/MENU_/')"
        sleep 0.3
        xdotool mousemove --window "$menu" $(( MENU_WIDTH / 2 )) 8 sleep 0.4
        if [ "$(map_state "$menu")" != IsViewable ]; then
            note "trayer: the menu closed before Setup was clicked (attempt $attempt)"
            continue
        fi
        xdotool click 1
        until_true 15 one_window ||
            fail "Setup from the docked icon's menu (${MENU_WIDTH}x$MENU_HEIGHT at $MENU_X,$MENU_Y) did not show the window"
        break
    done
    one_window || fail "the docked icon's menu closed by itself three times"
    note "trayer: icon docked at ${ICON_WIDTH}x$ICON_HEIGHT, its menu's Setup shows the window"
    terminate_timed "$pid"
    [ "$status" -eq 0 ] || fail "SIGTERM with trayer running: exit status $status"
    kill "$trayer_pid" 2>/dev/null
else
    note "trayer not installed: the XEmbed tray check is skipped"
fi

echo "app smoke test passed"
