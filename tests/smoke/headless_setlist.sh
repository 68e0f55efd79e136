#!/usr/bin/env bash
# Plays a set with velmarr-headless --setlist on a live virtual input: a
# footswitch row switches to the next song, a Program Change of the chosen
# input and channel to a numbered song (and reaches no output), SIGUSR2 to the
# next song; a "While held" note started in one song ends with its key's
# release in the next, and each song's pad plays that song's note.
#
#   headless_setlist.sh PATH_TO_velmarr-headless
set -u
source "$(dirname "${BASH_SOURCE[0]}")/../support/private_x.sh"
program="$1"
work="$(mktemp -d)"
run_pid=""
fail() {
    echo "FAIL: $*" >&2
    [ -f "$work/run.log" ] && sed 's/^/  headless: /' "$work/run.log" >&2
    [ -f "$work/midi/output.log" ] && sed 's/^/  output: /' "$work/midi/output.log" >&2
    exit 1
}
cleanup() {
    exec 7>&- 2>/dev/null
    [ -n "$run_pid" ] && kill -KILL "$run_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

unset DISPLAY WAYLAND_DISPLAY
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_RUNTIME_DIR="$work/run"
export VELMARR_APP_DATA_DIR="$work/appdata" VELMARR_UPDATE_BASE_URL=""
unset VELMARR_VIRTUAL_MIDI
midi="$work/midi"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" "$VELMARR_APP_DATA_DIR" "$midi" "$work/songs"
chmod 700 "$XDG_RUNTIME_DIR"
mkfifo "$midi/Player.pipe"

# Song A: the pad (Note 36, channel 10) plays Note 60; key 38 holds Note 62
# while held; the footswitch (controller 64) plays the next song.
# Song B: the pad plays Note 72 and key 38 is a controller; no footswitch row.
cat >"$work/songs/A.velmarr.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<VelmarrPreset version="1">
  <Mappings>
    <Mapping row="0" response="immediate">
      <Input type="Note" value="36" channel="10"/>
      <Output type="Note" value="60" channel="1" valueMode="Fixed"/>
    </Mapping>
    <Mapping row="1" response="immediate">
      <Input type="Note" value="38" channel="10"/>
      <Output type="Note" value="62" channel="1" valueMode="Fixed" noteLength="held"/>
    </Mapping>
    <Mapping row="2" response="immediate">
      <Input type="CC" value="64" channel="1"/>
      <Output type="Setlist" action="next"/>
    </Mapping>
  </Mappings>
</VelmarrPreset>
XML
cat >"$work/songs/B.velmarr.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<VelmarrPreset version="1">
  <Mappings>
    <Mapping row="0" response="immediate">
      <Input type="Note" value="36" channel="10"/>
      <Output type="Note" value="72" channel="1" valueMode="Fixed"/>
    </Mapping>
    <Mapping row="1" response="immediate">
      <Input type="Note" value="38" channel="10"/>
      <Output type="CC" value="30" channel="1" valueMode="Fixed"/>
    </Mapping>
  </Mappings>
</VelmarrPreset>
XML

# Program Changes of Player on channel 16 switch songs.
cat >"$VELMARR_APP_DATA_DIR/app-settings.xml" <<XML
<?xml version="1.0" encoding="UTF-8"?>
<VelmarrSettings version="2">
  <CurrentPreset/>
  <MidiInputDevices>
    <Device identifier="velmarr-virtual-in:Player"/>
  </MidiInputDevices>
  <MidiOutputDevice identifier="velmarr-virtual-out"/>
  <NotePassthrough><Channel number="3" enabled="1"/></NotePassthrough>
  <Preferences setlistSwitchInput="velmarr-virtual-in:Player" setlistSwitchChannel="16"/>
  <Setlist>
    <Entry path="$work/songs/A.velmarr.xml"/>
    <Entry path="$work/songs/B.velmarr.xml"/>
    <Entry path="$work/songs/gone.velmarr.xml"/>
  </Setlist>
</VelmarrSettings>
XML

"$program" --virtual-midi="$midi" --setlist 2>"$work/run.log" &
run_pid=$!
said() { grep -qxF "velmarr-headless: $1" "$work/run.log"; }
until_true 10 said "running: SIGUSR1 is Panic, SIGUSR2 the next song, SIGTERM ends it" || fail "the run did not start"
said "song 1/3: A" || fail "the set did not start at its first song"
said "song 3 of the setlist is missing: $work/songs/gone.velmarr.xml: There is no file at this place (moved, renamed or on a drive that is not connected)." \
    || fail "the missing song was not reported"

log="$midi/output.log"
messages() { [ -f "$log" ] && sed -e 's/#.*//' -e '/^[[:space:]]*$/d' "$log" | cut -d' ' -f2- | tr 'a-f' 'A-F'; }
count() { messages | grep -cx "$1"; }
sent() { [ "$(count "$1")" -ge "${2:-1}" ]; }

exec 7>"$midi/Player.pipe"   # held open for the whole run
printf '99 24 64\n89 24 00\n99 26 64\n' >&7   # the pad tapped, key 38 held
until_true 3 sent "90 3C 64" || fail "song A's pad did not play Note 60"
until_true 3 sent "90 3E 64" || fail "song A's held key did not start Note 62"

# The footswitch: song B, the held note still sounding until its key is let go.
printf 'B0 40 7F\nB0 40 00\n' >&7
until_true 3 said "song 2/3: B" || fail "the footswitch did not play the next song"
[ "$(count "80 3E 00")" -eq 0 ] || fail "the held note ended at the switch"
printf '89 26 00\n99 24 64\n89 24 00\n' >&7
until_true 3 sent "80 3E 00" || fail "the release did not end the held note of song A"
until_true 3 sent "90 48 64" || fail "song B's pad did not play Note 72"

# Program Change 0 on channel 16: song 1, and the Program Change goes nowhere.
printf 'CF 00\n99 24 64\n89 24 00\n' >&7
until_true 3 said "song 1/3: A" || fail "the Program Change did not play song 1"
until_true 3 sent "90 3C 64" 2 || fail "song A's pad did not play Note 60 after the Program Change"
[ "$(count "CF 00")" -eq 0 ] || fail "the Program Change that switched songs was sent on"

# SIGUSR2: the next song.
kill -USR2 "$run_pid"
said_twice() { [ "$(grep -cxF "velmarr-headless: $1" "$work/run.log")" -ge 2 ]; }
until_true 3 said_twice "song 2/3: B" || fail "SIGUSR2 did not play the next song"
kill -USR2 "$run_pid"
until_true 3 said "no song after this one in the setlist" || fail "Next past the last playable song was not refused"

kill -TERM "$run_pid"
wait_for_exit "$run_pid" 5
run_pid=""
[ "$status" -eq 0 ] || fail "exit status $status after SIGTERM"
[ "$(count "80 3E 00")" -eq 1 ] || fail "the held note ended $(count "80 3E 00") times, not once"

echo "headless setlist: footswitch, Program Change and SIGUSR2 switched songs; the held note ended once, at its release; $(messages | wc -l) messages sent"
