#!/usr/bin/env bash
# Scripted user sessions through Velmarr's real window.
#
#   velmarr_sessions.sh APP PICTURE_FOLDER SESSION...
#
# Each session starts the real binary on a private X server, with a private home,
# settings folder and virtual-device folder holding two live inputs (Pad.pipe and
# Keys.pipe), and works the window as a user would: xdotool clicks at the points
# the view's layout puts the controls (the view is laid out at 1253 x 834 and
# scaled into the window below the 32-pixel title bar), pop-up menus worked with
# the arrow keys and Return, MIDI written into the pipes. Each step waits for
# something it can observe: the window's state, the settings file, the output
# log, or the colour of a few pixels. A picture of the screen is taken at every
# step, into PICTURE_FOLDER/SESSION-NN-step.png.
#
# Sessions: first-start learn multi-row master-keyboard shaping restart tray playable panic-anywhere
set -u
source "$(dirname "${BASH_SOURCE[0]}")/../support/private_x.sh"
app="$1"
pictures="$2"
shift 2
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

session=""
step=0
fail() {
    echo "FAIL [$session] $*" >&2
    picture "failed" 2>/dev/null
    [ -n "${work:-}" ] && [ -f "$work/app.log" ] && sed 's/^/  app: /' "$work/app.log" >&2
    [ -n "${work:-}" ] && [ -f "$settings" ] && summary | sed 's/^/  settings: /' >&2
    [ -n "${work:-}" ] && [ -f "$midi/output.log" ] && tail -n 20 "$midi/output.log" | sed 's/^/  output.log: /' >&2
    exit 1
}
note() { echo "[$session] $*" >&2; }

# --- the private X server, shared by the sessions of one run ----------------
top="$(mktemp -d)"
xvfb_pid=""
app_pids=()
cleanup() {
    for p in "${app_pids[@]}"; do kill -KILL "$p" 2>/dev/null; done
    [ -n "${helper_pid:-}" ] && kill "$helper_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    rm -rf "$top"
}
trap cleanup EXIT

start_private_x "$top"
mkdir -p "$pictures"

# --- one session's private folders ------------------------------------------
begin_session() {   # name
    session="$1"
    step=0
    work="$top/$session"
    midi="$work/midi"
    export HOME="$work/home"
    export XDG_CONFIG_HOME="$HOME/.config"
    export XDG_RUNTIME_DIR="$work/run"
    export VELMARR_APP_DATA_DIR="$work/settings"
    unset VELMARR_VIRTUAL_MIDI
    settings="$VELMARR_APP_DATA_DIR/app-settings.xml"
    mkdir -p "$HOME" "$XDG_RUNTIME_DIR" "$VELMARR_APP_DATA_DIR" "$midi"
    chmod 700 "$XDG_RUNTIME_DIR"
    mkfifo "$midi/Keys.pipe" "$midi/Pad.pipe"
    rm -f "$pictures/$session"-*.png
    note "begins"
}

picture() {   # step name
    step=$(( step + 1 ))
    local file; file="$pictures/$(printf '%s-%02d-%s.png' "$session" "$step" "$1")"
    ask picture "$file" && note "picture: $file"
}

# --- the program -------------------------------------------------------------
start_app() {   # -> $pid, $window and its geometry $X $Y $WIDTH $HEIGHT
    "$app" --virtual-midi="$midi" >>"$work/app.log" 2>&1 &
    pid=$!
    app_pids+=("$pid")
    local started; started=$(now_ms)
    window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Velmarr( - .*)?$' 2>/dev/null | head -n 1)
    [ -n "$window" ] || fail "no visible window titled Velmarr"
    read_geometry
    note "window ${WIDTH}x$HEIGHT at $X,$Y mapped after $(( $(now_ms) - started )) ms"
    # The view paints on the first message-loop turns after mapping; wait until the
    # menu bar's dark strip is on screen before clicking.
    until_true 10 colour_is 236 28 0e0e0e || fail "the view was not painted (menu bar missing)"
}

read_geometry() { eval "$(xdotool getwindowgeometry --shell "$window")"; }

quit_app() {
    kill -TERM "$pid"
    wait_for_exit "$pid" 10
    [ "$status" -eq 0 ] || fail "SIGTERM: exit status $status"
}

# --- where the view's controls are ------------------------------------------
# Points are in the view's own 1253 x 834 pixels (to_screen, in private_x.sh).

# Menu bar (8, 8, 1237, 40) with its controls 5 px down and 30 high.
mk_button=(676 28)     # Master Keyboard (566, 5, 205, 30) in the bar
midi_in=(897 28)       # MIDI In (779, 5, 221, 30)
midi_out=(1126 28)     # MIDI Out (1008, 5, 221, 30)
panic_button=(196 28)  # Panic (152, 5, 72, 30)
# Table (8, 132, 1237, 547): 28-px header, then 30-px rows from view y 170.
# Columns from view x 18: # 42, Input message 368 (the Learn button 63 x 22 at its
# right), Message type 231, Value 366, Channel 198; boxes inset by 6 px.
row_y() { echo $(( 170 + 30 * ($1 - 1) + 15 )); }
number_x=39
input_x=200
row_background_x=24
learn_x=391
learn_edge_x=364
type_x=543
value_x=842
channel_x=1124
# Preview (8, 687, 1237, 139): buttons from (18, 733), three columns 397 wide,
# 6 apart, 26 high, rows 32 apart.
preview_button() {   # index -> "x y"
    echo "$(( 18 + ($1 % 3) * 403 + 198 )) $(( 733 + ($1 / 3) * 32 + 13 ))"
}

click_at() {   # x y [button] [modifier]
    read -r sx sy <<<"$(to_screen "$1" "$2")"
    if [ -n "${4:-}" ]; then
        xdotool mousemove "$sx" "$sy" keydown "$4" click "${3:-1}" keyup "$4"
    else
        xdotool mousemove "$sx" "$sy" click "${3:-1}"
    fi
    # Off the window again, so that no control is painted in its hover look.
    xdotool mousemove 5 5
}

# One helper process per run reads the screen and the settings file (see screen.py).
# (Named pipes on fixed descriptors rather than a coprocess: command substitutions
# run in subshells, which keep these but not a coprocess's.)
mkfifo "$top/ask" "$top/answer"
python3 -B "$here/screen.py" serve <"$top/ask" >"$top/answer" &
helper_pid=$!
exec 7>"$top/ask" 8<"$top/answer"
ask() {   # command... -> the helper's answer
    echo "$*" >&7
    local line
    while IFS= read -r -t 20 line <&8; do
        [ "$line" = "." ] && return 0
        printf '%s\n' "$line"
    done
    echo "the screen helper did not answer '$*'" >&2
    return 1
}

colour_at() {   # x y -> the mean colour of 3 x 3 screen pixels as rrggbb
    read -r sx sy <<<"$(to_screen "$1" "$2")"
    ask colour "$sx" "$sy"
}
colour_is() { [ "$(colour_at "$1" "$2")" = "$3" ]; }
colour_is_not() { [ "$(colour_at "$1" "$2")" != "$3" ]; }
is_teal() {   # x y: a selected row's tint (green channel well above red)
    local c; c=$(colour_at "$1" "$2")
    [ $(( 16#${c:2:2} )) -gt $(( 16#${c:0:2} + 12 )) ]
}

# Pop-up menus: wait for the menu's window, choose with the arrow keys (the first
# Down highlights the first item; separators are skipped), wait until it closes.
process_windows() {
    local w n=0
    for w in $(xdotool search --pid "$pid" 2>/dev/null); do
        xwininfo -id "$w" 2>/dev/null | grep -q 'IsViewable' && n=$(( n + 1 ))
    done
    echo "$n"
}
menu_open() { [ "$(process_windows)" -gt "$windows_before" ]; }
menu_closed() { [ "$(process_windows)" -le "$windows_before" ]; }
choose_from_menu() {   # x y downs what [button]
    windows_before=$(process_windows)
    click_at "$1" "$2" "${5:-1}"
    until_true 5 menu_open || fail "no menu opened for $4"
    picture "menu-$4"
    local keys=() i
    for (( i = 0; i < $3; i++ )); do keys+=(Down); done
    xdotool key --delay 40 "${keys[@]}" Return
    until_true 5 menu_closed || fail "the menu for $4 did not close"
}

# --- files and MIDI ----------------------------------------------------------
summary() {   # read whole before a reader such as grep -q may stop early
    local text; text=$(ask summary "$settings")
    [ -n "$text" ] && printf '%s\n' "$text"
}
settings_has() { summary | grep -qxF "$1"; }
wait_settings() {   # line
    until_true 5 settings_has "$1" || fail "settings file never held '$1'"
}

send() {   # input lines...: written to the live input (fails if it is not open)
    local input="$1"; shift
    timeout 3 bash -c 'printf "%s\n" "${@:2}" > "$1"' _ "$midi/$input.pipe" "$@" ||
        fail "could not write to the live input $input (is it open?)"
}
log_has() { [ -f "$midi/output.log" ] && grep -qiE "^[0-9.]+ $1\$" "$midi/output.log"; }
wait_log() {   # bytes
    until_true 5 log_has "$1" || fail "output.log never held '$1'"
}

# Device menus stay open while devices are ticked: Return ticks the highlighted
# one, Escape closes the menu.
tick_in_menu() {   # x y downs what setting
    windows_before=$(process_windows)
    click_at "$1" "$2"
    until_true 5 menu_open || fail "no menu opened for $4"
    local keys=() i
    for (( i = 0; i < $3; i++ )); do keys+=(Down); done
    xdotool key --delay 40 "${keys[@]}" Return
    wait_settings "$5"
    menu_open || fail "the menu for $4 closed on a tick"
    picture "menu-$4-ticked"
    # Escape, or else a click outside it, as the user does.
    xdotool key Escape
    until_true 2 menu_closed || xdotool mousemove 5 5 click 1
    until_true 5 menu_closed || fail "neither Escape nor a click outside closed the menu for $4"
}

choose_virtual_output() {   # MIDI Out ticks outputs as MIDI In does: Velmarr Virtual Output comes first
    tick_in_menu "${midi_out[@]}" 1 "midi-out" "output velmarr-virtual-out"
}

learn_pad_into_row_1() {   # and map it to CC, "Input value", channel 2
    click_at "$learn_x" "$(row_y 1)"
    until_true 5 colour_is_not "$learn_edge_x" "$(row_y 1)" "$learn_off" || fail "row 1's Learn button did not turn on"
    picture "row-1-learning"
    # A pad's stroke: Note On 36 and Control Change 16 on channel 10, together.
    send Pad "99 24 64" "B9 10 7F"
    wait_settings "row 1 stroke CC 16 10,Note 36 10"
    until_true 5 colour_is_not "$learn_edge_x" "$(row_y 2)" "$learn_off" || fail "learning did not move to row 2"
    until_true 5 colour_is "$learn_edge_x" "$(row_y 1)" "$learn_off" || fail "row 1's Learn button still on"
    picture "learning-moved-to-row-2"
    # Row 1 again, and its Note in the preview (the CC sorts first, the Note second).
    click_at "$number_x" "$(row_y 1)"
    until_true 5 is_teal "$row_background_x" "$(row_y 1)" || fail "row 1 not selected"
    read -r px py <<<"$(preview_button 1)"
    click_at "$px" "$py"
    wait_settings "row 1 input Note 36 10"
    picture "note-picked"
    # Learning stops on row 2's button.
    click_at "$learn_x" "$(row_y 2)"
    # Clicked again while it stays on: a click that arrives while the window is still busy
    # with the step before can be lost (seen once in a fresh-clone run).
    until_true 2 colour_is "$learn_edge_x" "$(row_y 2)" "$learn_off" || click_at "$learn_x" "$(row_y 2)"
    until_true 5 colour_is "$learn_edge_x" "$(row_y 2)" "$learn_off" || fail "row 2 still learning"
    # Output: CC (the list opens on Note), "Input value" (first item), channel 2.
    choose_from_menu "$type_x" "$(row_y 1)" 1 "message-type"
    wait_settings "row 1 output CC 60 1 Fixed"
    choose_from_menu "$value_x" "$(row_y 1)" 1 "value"
    wait_settings "row 1 output CC 60 1 InputValue"
    choose_from_menu "$channel_x" "$(row_y 1)" 2 "channel"
    wait_settings "row 1 output CC 60 2 InputValue"
    picture "row-1-mapped"
}

master_keyboard_1_and_3() {   # Channel 1 is on; the third item is Channel 3
    choose_from_menu "${mk_button[@]}" 3 "master-keyboard"
    wait_settings "master 1,3"
}

play_pad_expect_cc() {
    send Pad "99 24 64" "B9 10 7F"
    send Pad "89 24 00" "B9 10 00"
    # Note 36 at velocity 100 through row 1: Control Change 60 (the value the row kept
    # from its Note output) = 100 on channel 2.
    wait_log "B1 3C 64"
}

play_keys_expect_copies() {
    send Keys "90 3C 64"
    send Keys "80 3C 00"
    for bytes in "90 3C 64" "92 3C 64" "80 3C 00" "82 3C 00"; do wait_log "$bytes"; done
}

# --- the sessions ------------------------------------------------------------
session_first_start() {
    start_app
    picture "started"
    [ -f "$settings" ] && settings_has "output velmarr-virtual-out" && fail "an output is chosen on a first start"
    # Every input is open: both pipes take a note. With no output nothing is logged.
    send Keys "90 3C 64"
    send Pad "90 3E 64"
    sleep 0.3
    log_has "90 3C 64" && fail "a note was sent with no output chosen"
    choose_virtual_output
    picture "output-chosen"
    send Keys "90 40 64"
    send Pad "90 43 64"
    wait_log "90 40 64"
    wait_log "90 43 64"
    quit_app
}

session_learn() {
    start_app
    learn_off=$(colour_at "$learn_edge_x" "$(row_y 1)")
    choose_virtual_output
    learn_pad_into_row_1
    play_pad_expect_cc
    picture "pad-played"
    quit_app
}

session_multi_row() {
    start_app
    click_at "$number_x" "$(row_y 1)"
    click_at "$number_x" "$(row_y 4)" 1 shift
    for r in 1 2 3 4; do
        until_true 5 is_teal "$row_background_x" "$(row_y "$r")" || fail "row $r not selected after Shift-click"
    done
    is_teal "$row_background_x" "$(row_y 5)" && fail "row 5 selected too"
    picture "rows-1-to-4-selected"
    # Right click on row 4's value box: "Make sequential", from its value (C3 = 60).
    choose_from_menu "$value_x" "$(row_y 4)" 1 "make-sequential" 3
    # Row 1 keeps the default Note 60, which the summary leaves out.
    for r in 2 3 4; do wait_settings "row $r output Note $(( 59 + r )) 1 Fixed"; done
    summary | grep -q '^row 1 ' && fail "row 1 changed: $(summary | grep '^row 1 ')"
    picture "made-sequential"
    quit_app
}

row_1_responds_after_the_stroke() { ! summary | grep -q '^row 1 response'; }

session_response_modes() {
    start_app
    learn_off=$(colour_at "$learn_edge_x" "$(row_y 1)")
    choose_virtual_output
    learn_pad_into_row_1
    # The row's menu on its input cell: Output shaping, then the response modes
    # (the heading is skipped): After the stroke, At once, Follow; Remove Stroke last.
    choose_from_menu "$input_x" "$(row_y 1)" 3 "row-response" 3
    wait_settings "row 1 response immediate"
    picture "row-1-at-once"
    play_pad_expect_cc
    # Back to the default: the attribute is gone from the settings again.
    choose_from_menu "$input_x" "$(row_y 1)" 2 "row-response-default" 3
    until_true 5 row_1_responds_after_the_stroke || fail "row 1 kept a response attribute"
    quit_app
}

session_master_keyboard() {
    start_app
    choose_virtual_output
    master_keyboard_1_and_3
    picture "channels-1-and-3"
    play_keys_expect_copies
    quit_app
}

# The output shaping editor (380 wide) lies in a call-out box inside the window, below
# row 1's Value cell, at its own size (the view is scaled into the window, the box is
# not): its top left corner is at (644, 241) in the window's pixels. For row 1 (CC 60
# from the velocity of a pad) it shows Fixed data value, the range and Toggle: no
# controller number, which only a controller input would take.
editor_x=644
editor_y=241
editor_colour() { ask colour $(( X + editor_x + 190 )) $(( Y + editor_y + 90 )); }
click_in_editor() {   # x y in the editor
    xdotool mousemove $(( X + editor_x + $1 )) $(( Y + editor_y + $2 )) click 1
    xdotool mousemove 5 5
}
editor_shown() { [ "$(editor_colour)" != "$behind_editor" ]; }
editor_gone() { [ "$(editor_colour)" = "$behind_editor" ]; }

session_shaping() {
    start_app
    learn_off=$(colour_at "$learn_edge_x" "$(row_y 1)")
    choose_virtual_output
    learn_pad_into_row_1
    # Right click on row 1's input cell: "Output shaping…" comes first, and opens the
    # editor as the menu closes (so no waiting for the menu's window to go).
    windows_before=$(process_windows)
    behind_editor=$(editor_colour)
    click_at 200 "$(row_y 1)" 3
    until_true 5 menu_open || fail "no menu opened for the input cell"
    picture "menu-input-cell"
    xdotool key --delay 40 Down Return
    until_true 5 editor_shown || fail "the output shaping editor did not open"
    # No window of its own: nothing around the call-out can be drawn opaque.
    until_true 5 menu_closed || fail "the menu stayed open"
    picture "shaping-editor"
    click_in_editor 60 156    # Toggle
    picture "shaping-edited"
    click_in_editor 240 194   # Apply
    wait_settings "row 1 shaping toggle=1"
    until_true 5 editor_gone || fail "the editor did not close on Apply"
    picture "row-1-shaped"
    # Each hit of the pad now switches CC 60 on channel 2 between 127 and 0.
    send Pad "99 24 64" "89 24 00"
    wait_log "B1 3C 7F"
    send Pad "99 24 64" "89 24 00"
    wait_log "B1 3C 00"
    log_has "B1 3C 64" && fail "the pad's velocity was sent instead of the toggle's values"
    quit_app
}

session_restart() {
    start_app
    learn_off=$(colour_at "$learn_edge_x" "$(row_y 1)")
    choose_virtual_output
    master_keyboard_1_and_3
    learn_pad_into_row_1
    click_at "$number_x" "$(row_y 5)"
    click_at "$number_x" "$(row_y 8)" 1 shift
    until_true 5 is_teal "$row_background_x" "$(row_y 8)" || fail "rows 5 to 8 not selected"
    choose_from_menu "$channel_x" "$(row_y 5)" 1 "make-sequential" 3
    wait_settings "row 8 output Note 60 4 Fixed"
    click_at "$number_x" "$(row_y 1)"
    until_true 5 is_teal "$row_background_x" "$(row_y 1)" || fail "row 1 not selected"
    until_true 5 colour_is "$row_background_x" "$(row_y 5)" "$(colour_at "$row_background_x" "$(row_y 7)")" ||
        fail "rows 5 to 8 still selected"
    before="$work/before.txt"
    summary > "$before"
    sleep 0.2
    ask picture "$work/before.png"
    picture "before-quit"
    quit_app
    summary | diff -u "$before" - >&2 || fail "the settings file changed on quitting"

    : > "$work/app.log"
    start_app
    # Row 1 is clicked again so that the preview shows the same row as before.
    click_at "$number_x" "$(row_y 2)"
    click_at "$number_x" "$(row_y 1)"
    until_true 5 is_teal "$row_background_x" "$(row_y 1)" || fail "row 1 not selected after restart"
    sleep 0.2
    ask picture "$work/after.png"
    picture "after-restart"
    # The menu bar and rows 1 to 8 up to the value column must look as they did.
    # (Elsewhere a few hundred pixels of keyboard-focus outline and hover differ.)
    for region in "8 8 1245 48 menu-bar" "18 170 1025 410 rows-1-to-8"; do
        read -r x1 y1 x2 y2 label <<<"$region"
        read -r sx1 sy1 <<<"$(to_screen "$x1" "$y1")"
        read -r sx2 sy2 <<<"$(to_screen "$x2" "$y2")"
        crop="$(( sx2 - sx1 ))x$(( sy2 - sy1 ))+$sx1+$sy1"
        convert "$work/before.png" -crop "$crop" +repage "$work/before-$label.png"
        convert "$work/after.png" -crop "$crop" +repage "$work/after-$label.png"
        differing=$(compare -metric AE -fuzz 3% "$work/before-$label.png" "$work/after-$label.png" \
                        "$pictures/$session-difference-$label.png" 2>&1 >/dev/null)
        note "$label: ${differing} pixels differ from before quitting"
        [ "${differing%%.*}" = 0 ] || fail "$label differs from before quitting in $differing pixels"
    done
    summary | diff -u "$before" - >&2 || fail "the settings file changed on restarting"
    play_pad_expect_cc
    play_keys_expect_copies
    picture "played-after-restart"
    quit_app
}

session_tray() {
    start_app
    first=$pid
    # The close button is the rightmost of the title bar's buttons: it hides the
    # window, the program stays in the tray.
    xdotool mousemove --window "$window" $(( WIDTH - 14 )) 16 click 1
    hidden() { ! xwininfo -id "$window" 2>/dev/null | grep -q IsViewable; }
    until_true 5 hidden || fail "the close button did not hide the window"
    kill -0 "$first" 2>/dev/null || fail "closing the window ended the program"
    # The first close says, once, that Velmarr keeps running in the tray.
    notice() { xdotool search --onlyvisible --name '^Velmarr is still running$' 2>/dev/null | head -n 1; }
    notice_shown() { [ -n "$(notice)" ]; }
    notice_gone() { [ -z "$(notice)" ]; }
    until_true 5 notice_shown || fail "the first close did not tell that Velmarr keeps running"
    picture "closed-to-tray"
    xdotool key --window "$(notice)" Return 2>/dev/null # the box is gone before the key is released
    until_true 5 notice_gone || fail "Return did not close the tray notice"
    "$app" --virtual-midi="$midi" >>"$work/second.log" 2>&1 &
    second=$!
    app_pids+=("$second")
    wait_for_exit "$second" 10
    [ "$status" -eq 0 ] || fail "the second start ended with status $status"
    # The hidden window had left the desktop: it comes back as a new native window.
    shown() { window=$(xdotool search --onlyvisible --name '^Velmarr( - .*)?$' 2>/dev/null | head -n 1); [ -n "$window" ]; }
    until_true 5 shown || fail "a second start did not bring the window back"
    pid=$first
    until_true 5 colour_is 236 28 0e0e0e || fail "the window came back without its view"
    picture "brought-back"
    quit_app
}

# Learning with a clear stroke picked at once into a row that plays while held;
# the same pad with the automatic length; Panic from its button.
note_times() {   # bytes -> the times in output.log of that message, one a line
    grep -iE "^[0-9.]+ $1\$" "$midi/output.log" | cut -d' ' -f1
}
count_log() { note_times "$1" | grep -c . || true; }

session_playable() {
    cat >"$settings" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<VelmarrSettings version="2">
  <MidiOutputDevice identifier="velmarr-virtual-out"/>
  <Preferences learnedRowResponse="immediate" learnedRowNoteLength="held" learnPicksClearInput="1"/>
</VelmarrSettings>
XML
    start_app
    learn_off=$(colour_at "$learn_edge_x" "$(row_y 1)")
    click_at "$learn_x" "$(row_y 1)"
    until_true 5 colour_is_not "$learn_edge_x" "$(row_y 1)" "$learn_off" || fail "row 1's Learn button did not turn on"
    send Pad "99 24 64"
    send Pad "89 24 00"
    # A clear stroke (one pad's press and release): its input is picked at once.
    wait_settings "row 1 input Note 36 10"
    wait_settings "row 1 response immediate"
    click_at "$learn_x" "$(row_y 2)"
    # Clicked again while it stays on: a click that arrives while the window is still busy
    # with the step before can be lost (seen once in a fresh-clone run).
    until_true 2 colour_is "$learn_edge_x" "$(row_y 2)" "$learn_off" || click_at "$learn_x" "$(row_y 2)"
    until_true 5 colour_is "$learn_edge_x" "$(row_y 2)" "$learn_off" || fail "row 2 still learning"
    picture "learned-and-picked"

    # Held for a second: one Note On, and its one Note Off at the release.
    send Pad "99 24 64"
    wait_log "90 3C 64"
    sleep 1
    send Pad "89 24 00"
    wait_log "80 3C 00"
    sleep 0.3
    [ "$(count_log '90 3C 64')" -eq 1 ] || fail "held pad: $(count_log '90 3C 64') Note Ons"
    [ "$(count_log '80 3C 00')" -eq 1 ] || fail "held pad: $(count_log '80 3C 00') Note Offs"
    local on off
    on=$(note_times "90 3C 64" | head -n 1); off=$(note_times "80 3C 00" | head -n 1)
    awk -v a="$on" -v b="$off" 'BEGIN { exit !(b - a >= 900) }' || fail "the held note ended after $(awk -v a="$on" -v b="$off" 'BEGIN { print b - a }') ms"
    note "held pad: Note Off $(awk -v a="$on" -v b="$off" 'BEGIN { print b - a }') ms after its Note On"

    # Row 1 back to the automatic length (its menu: Output shaping, three modes,
    # then Automatic (100 ms), While held; Send to and Remove Stroke below).
    choose_from_menu "$input_x" "$(row_y 1)" 5 "row-note-length" 3
    picture "row-1-automatic"
    # A tap, then a hold past 100 ms: each Note On has exactly one Note Off.
    send Pad "99 24 64"
    send Pad "89 24 00"
    sleep 0.4
    send Pad "99 24 64"
    sleep 0.6
    send Pad "89 24 00"
    sleep 0.4
    [ "$(count_log '90 3C 64')" -eq 3 ] || fail "$(count_log '90 3C 64') Note Ons after the tap and the hold"
    [ "$(count_log '80 3C 00')" -eq 3 ] || fail "$(count_log '80 3C 00') Note Offs for 3 Note Ons"

    # Panic from its button, while a key is held through pass-through: the notice says so.
    send Keys "90 3C 64"
    wait_log "90 3C 64"
    click_at "${panic_button[@]}"
    wait_log "BF 40 00"
    picture "panic"
    quit_app
}

# Panic from inside Velmarr's own file dialog and an open menu, by its key and by
# its button behind the dialog; a key Panic ended is not released a second time.
session_panic_anywhere() {
    cat >"$settings" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<VelmarrSettings version="2">
  <MidiOutputDevice identifier="velmarr-virtual-out"/>
</VelmarrSettings>
XML
    start_app
    windows_before=$(process_windows)
    dialog_window() { xdotool search --onlyvisible --name '^Save Velmarr preset' 2>/dev/null | head -n 1; }
    dialog_shown() { [ -n "$(dialog_window)" ]; }
    dialog_gone() { [ -z "$(dialog_window)" ]; }

    # Held through pass-through, then Save As; the key in the dialog's name box.
    send Keys "90 3C 64"
    wait_log "90 3C 64"
    xdotool key --window "$window" ctrl+shift+s
    until_true 5 dialog_shown || fail "Save As showed no dialog"
    picture "save-as-open"
    xdotool key --window "$(dialog_window)" ctrl+p
    wait_log "80 3C 00"
    wait_log "BF 40 00"
    # The key let go afterwards: its Note Off is not passed through a second time.
    send Keys "80 3C 00"
    sleep 0.4
    [ "$(count_log '80 3C 00')" -eq 1 ] || fail "$(count_log '80 3C 00') Note Offs for one Note On after Panic"

    # Another key, and the red button behind the dialog, which stays open.
    send Keys "90 3E 64"
    wait_log "90 3E 64"
    click_at "${panic_button[@]}"
    wait_log "80 3E 00"
    picture "panic-behind-the-dialog"
    dialog_shown || fail "the press on Panic closed the dialog"
    # Cancel, at the dialog's foot, 142 px from its right edge and 24 from its bottom.
    eval "$(xdotool getwindowgeometry --shell "$(dialog_window)" | sed 's/^/DIALOG_/')"
    xdotool mousemove $(( DIALOG_X + DIALOG_WIDTH - 142 )) $(( DIALOG_Y + DIALOG_HEIGHT - 24 )) click 1
    xdotool mousemove 5 5
    until_true 5 dialog_gone || fail "Cancel did not close the dialog"

    # With the MIDI In menu open: the key in the menu, which stays open.
    send Keys "90 40 64"
    wait_log "90 40 64"
    windows_before=$(process_windows)
    click_at "${midi_in[@]}"
    until_true 5 menu_open || fail "no MIDI In menu"
    xdotool key ctrl+p
    wait_log "80 40 00"
    picture "panic-in-a-menu"
    menu_open || fail "Panic closed the MIDI In menu"
    xdotool key Escape
    until_true 5 menu_closed || fail "Escape did not close the MIDI In menu"
    quit_app
}

[ $# -gt 0 ] || set -- first-start learn multi-row master-keyboard shaping restart tray playable panic-anywhere
for name in "$@"; do
    started=$(now_ms)
    begin_session "$name"
    "session_${name//-/_}"
    note "passed in $(( $(now_ms) - started )) ms"
done
echo "window sessions passed: $*"
