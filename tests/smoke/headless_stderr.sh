#!/usr/bin/env bash
# velmarr-headless never stopped nor killed by its standard error: piped into
# `head -3` (the reader gone after three lines), a report after that and SIGTERM
# with three keys held end with status 0 and every key released; with standard
# error a pipe that nobody reads, a flood of malformed lines on a live input
# (a report each) leaves the input read and SIGTERM answered at once.
#
#   headless_stderr.sh PATH_TO_velmarr-headless
set -u
source "$(dirname "${BASH_SOURCE[0]}")/../support/private_x.sh"
program="$1"
work="$(mktemp -d)"
run_pid=""
fail() {
    echo "FAIL: $*" >&2
    exit 1
}
cleanup() {
    exec 7>&- 8<&- 2>/dev/null
    [ -n "$run_pid" ] && kill -KILL "$run_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

unset DISPLAY WAYLAND_DISPLAY VELMARR_VIRTUAL_MIDI
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_RUNTIME_DIR="$work/run"
export VELMARR_APP_DATA_DIR="$work/appdata" VELMARR_UPDATE_BASE_URL=""
midi="$work/midi"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" "$VELMARR_APP_DATA_DIR" "$midi"
chmod 700 "$XDG_RUNTIME_DIR"
mkfifo "$midi/Player.pipe"

# The Player input, passed through on channel 3.
cat >"$VELMARR_APP_DATA_DIR/app-settings.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<VelmarrSettings version="2">
  <MidiInputDevices><Device identifier="velmarr-virtual-in:Player"/></MidiInputDevices>
  <MidiOutputDevice identifier="velmarr-virtual-out"/>
  <NotePassthrough><Channel number="3" enabled="1"/></NotePassthrough>
</VelmarrSettings>
XML

log="$midi/output.log"
messages() { [ -f "$log" ] && sed -e 's/#.*//' -e '/^[[:space:]]*$/d' "$log" | cut -d' ' -f2- | tr 'a-f' 'A-F'; }
sent() { messages | grep -qx "$1"; }
lines_in() { [ -f "$1" ] && [ "$(wc -l <"$1")" -ge "$2" ]; }

# --- the reader gone: 2>&1 | head -3 -----------------------------------------
( "$program" --virtual-midi="$midi" 2>&1 & echo $! >"$work/pid"; wait $!; echo $? >"$work/status" ) | head -3 >"$work/head.log" &
head_pid=$!
until_true 10 test -s "$work/pid" || fail "velmarr-headless did not start"
run_pid="$(cat "$work/pid")"
until_true 10 lines_in "$work/head.log" 3 || fail "head got no three lines: $(cat "$work/head.log")"
head_gone() { [ ! -d "/proc/$head_pid" ] || grep -q '^State:[[:space:]]*Z' "/proc/$head_pid/status" 2>/dev/null; }
until_true 5 head_gone || fail "head did not end after three lines" # the next report meets a pipe with no reader

exec 7>"$midi/Player.pipe"
printf '95 40 60\n95 41 60\n95 42 60\n' >&7
until_true 5 sent "92 42 60" || fail "the held keys were not passed through"
printf 'not midi\n95 45 60\n' >&7 # a report, with nobody to read it, then one more key
until_true 5 sent "92 45 60" || fail "velmarr-headless died when its reader had gone (status $(cat "$work/status" 2>/dev/null))"
kill -TERM "$run_pid"
until_true 5 test -s "$work/status" || fail "SIGTERM not answered within 5 s"
run_pid=""
exec 7>&-
[ "$(cat "$work/status")" -eq 0 ] || fail "exit status $(cat "$work/status") after SIGTERM with the reader gone"
for key in 40 41 42 45; do
    sent "82 $key 00" || fail "key $key left sounding when the run ended"
done

# --- nobody reads: standard error a pipe that fills up -----------------------
mkfifo "$work/err.fifo"
exec 8<>"$work/err.fifo" # held open, never read
"$program" --virtual-midi="$midi" 2>"$work/err.fifo" &
run_pid=$!
exec 7>"$midi/Player.pipe"
printf '95 43 60\n' >&7
until_true 10 sent "92 43 60" || fail "the first key was not passed through"
for i in $(seq 4000); do echo "bad line $i"; done >&7 # far more reports than the pipe holds
printf '95 44 60\n' >&7
until_true 5 sent "92 44 60" || fail "the input stopped being read while nobody read standard error"
kill -TERM "$run_pid"
wait_for_exit "$run_pid" 5
run_pid=""
[ "$status" -eq 0 ] || fail "exit status $status after SIGTERM while nobody read standard error"
sent "82 43 00" && sent "82 44 00" || fail "the held keys were not released when the run ended"

echo "headless: lived on with its reader gone and with nobody reading; every key released at SIGTERM"
