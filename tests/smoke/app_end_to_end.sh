#!/usr/bin/env bash
# Runs the real Velmarr binary on a private X server with virtual MIDI devices:
# a settings file with learned rows and the chosen devices, an input that replays
# a drum pad, a controller and a keyboard note, and the output log checked for the
# translated messages, the pass-through copies and the automatic Note Offs.
set -u
source "$(dirname "${BASH_SOURCE[0]}")/../support/private_x.sh"
app="$1"
fail() { echo "FAIL: $*" >&2; exit 1; }

begin_app_session
mkdir -p "$work/midi"

# Row 1: pad (Note 36 on channel 10) -> Note 60 on channel 1.
# Row 2: fader (CC 7 on channel 1) -> the same controller with its value, on channel 2.
# Master Keyboard: channel 3. Input "Player", output the virtual output.
cat >"$VELMARR_APP_DATA_DIR/app-settings.xml" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<VelmarrSettings version="2">
  <CurrentPreset/>
  <CurrentState>
    <VelmarrPreset version="1">
      <Mappings>
        <Mapping row="0">
          <Input type="Note" value="36" channel="10"/>
          <Output type="Note" value="60" channel="1" valueMode="Fixed"/>
        </Mapping>
        <Mapping row="1">
          <Input type="CC" value="7" channel="1"/>
          <Output type="CC" value="7" channel="2" valueMode="InputValue"/>
        </Mapping>
      </Mappings>
    </VelmarrPreset>
  </CurrentState>
  <MidiInputDevices><Device identifier="velmarr-virtual-in:Player"/></MidiInputDevices>
  <MidiOutputDevice identifier="velmarr-virtual-out"/>
  <NotePassthrough><Channel number="3" enabled="1"/></NotePassthrough>
  <TempoToCc minimumTempo="53" maximumTempo="180"/>
  <SelectToSend enabled="0"/>
</VelmarrSettings>
EOF

# Played a second after the input opens, so the window is up: a quick pad tap, a
# controller, and a keyboard note on channel 5.
cat >"$work/midi/Player.replay" <<'EOF'
1000 99 24 64
1004 89 24 00
1300 B0 07 50
1600 95 40 60
1700 85 40 00
EOF

play_on_virtual_devices 3
echo "$sent" | sed 's/^/  sent: /' >&2

expect() {   # message description
    echo "$sent" | grep -qx "$1" || fail "expected $2 ($1) in the output log"
}
expect "92 24 64" "the pad's Note On passed through on channel 3"
expect "82 24 00" "the pad's Note Off passed through on channel 3"
expect "90 3C 64" "the tap translated to Note On 60 on channel 1"
expect "80 3C 00" "the automatic Note Off of Note 60"
expect "B1 07 50" "the fader translated to CC 7 with its value on channel 2"
expect "92 40 60" "the keyboard note passed through on channel 3"
expect "82 40 00" "the keyboard note's release passed through on channel 3"

# The tap's release must not have been translated on its own.
[ "$(echo "$sent" | grep -cx '90 3C 64')" -eq 1 ] || fail "the tap translated more than once"
# A controller 7 is not a performance controller: it is not passed through.
echo "$sent" | grep -qx "B2 07 50" && fail "CC 7 was passed through"
# The working state is still in the settings file after quitting.
grep -q 'value="36" channel="10"' "$VELMARR_APP_DATA_DIR/app-settings.xml" || fail "the learned rows are gone from the settings"
echo "app end-to-end test passed"
