#!/usr/bin/env bash
# Runs the real Velmarr binary on a private X server with virtual MIDI devices:
# one row of each kind of output shaping (a fixed data value, controller number
# from the row with an inverted range, a controller toggle, a latched note, a
# velocity range) and Master Keyboard sources (one chosen input, rows taking
# their notes), with the output log checked for what each sent and for what
# pass-through left out.
set -u
source "$(dirname "${BASH_SOURCE[0]}")/../support/private_x.sh"
app="$1"
fail() { echo "FAIL: $*" >&2; exit 1; }

begin_app_session
mkdir -p "$work/midi"

# Row 1: pad Note 36 on channel 10 -> CC 20 at 127.
# Row 2: fader CC 3 -> CC 7 (the row's number) on channel 2, inverted.
# Row 3: pad Note 38 -> CC 21 toggling 127 / 0.
# Row 4: pad Note 40 -> Note 62, latched on and off.
# Row 5: pad Note 42 -> Note 64 with its velocity scaled onto 20..100.
# Master Keyboard: channel 3, copied from "Keys" only, rows take their notes.
cat >"$VELMARR_APP_DATA_DIR/app-settings.xml" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<VelmarrSettings version="2">
  <CurrentPreset/>
  <CurrentState>
    <VelmarrPreset version="1">
      <Mappings>
        <Mapping row="0">
          <Input type="Note" value="36" channel="10"/>
          <Output type="CC" value="20" channel="1" valueMode="Fixed" fixedData="127"/>
        </Mapping>
        <Mapping row="1">
          <Input type="CC" value="3" channel="1"/>
          <Output type="CC" value="7" channel="2" valueMode="InputValue" numberFrom="row" rangeLow="127" rangeHigh="0"/>
        </Mapping>
        <Mapping row="2">
          <Input type="Note" value="38" channel="10"/>
          <Output type="CC" value="21" channel="1" valueMode="Fixed" toggle="1"/>
        </Mapping>
        <Mapping row="3">
          <Input type="Note" value="40" channel="10"/>
          <Output type="Note" value="62" channel="1" valueMode="Fixed" toggle="1"/>
        </Mapping>
        <Mapping row="4">
          <Input type="Note" value="42" channel="10"/>
          <Output type="Note" value="64" channel="1" valueMode="Fixed" rangeLow="20" rangeHigh="100"/>
        </Mapping>
      </Mappings>
    </VelmarrPreset>
  </CurrentState>
  <MidiInputDevices>
    <Device identifier="velmarr-virtual-in:Pads"/>
    <Device identifier="velmarr-virtual-in:Keys"/>
  </MidiInputDevices>
  <MidiOutputDevice identifier="velmarr-virtual-out"/>
  <NotePassthrough skipMapped="1">
    <Channel number="3" enabled="1"/>
    <Source identifier="velmarr-virtual-in:Keys"/>
  </NotePassthrough>
  <TempoToCc minimumTempo="53" maximumTempo="180"/>
  <SelectToSend enabled="0"/>
</VelmarrSettings>
EOF

# Played a second after the inputs open, so the window is up. Presses are far
# enough apart (more than the 20 ms batch) to be translated one by one.
cat >"$work/midi/Pads.replay" <<'EOF'
1000 99 24 05
1010 89 24 00
1200 B0 03 50
1400 99 26 64
1410 89 26 00
1600 99 26 64
1610 89 26 00
1800 99 28 64
1810 89 28 00
2200 99 28 64
2210 89 28 00
2600 99 28 64
2610 89 28 00
2800 99 2A 7F
2810 89 2A 00
3000 95 41 60
3100 85 41 00
EOF
cat >"$work/midi/Keys.replay" <<'EOF'
3200 95 40 60
3300 85 40 00
3400 99 24 60
3410 89 24 00
EOF

play_on_virtual_devices 4.5
echo "$sent" | sed 's/^/  sent: /' >&2

count() { echo "$sent" | grep -cx "$1"; }
expect_count() {   # message count description
    [ "$(count "$1")" -eq "$2" ] || fail "expected $3 ($1) $2 time(s), got $(count "$1")"
}

expect_count "B0 14 7F" 2 "CC 20 at 127 for the pad, from both inputs"
expect_count "B1 07 2F" 1 "the fader's 80 inverted to 47 on the row's CC 7"
expect_count "B1 03 2F" 0 "the fader's own controller number"
expect_count "B0 15 7F" 1 "CC 21 toggled high on the first press"
expect_count "B0 15 00" 1 "CC 21 toggled low on the second press"
expect_count "90 3E 64" 2 "the latched Note 62 on the first and third press"
# Ended once by the second press and once when Velmarr quit (never automatically).
expect_count "80 3E 00" 2 "the latched Note 62 ended by the next press and at quitting"
expect_count "90 40 64" 1 "Note 64 with velocity 127 scaled onto 20..100"
expect_count "92 40 60" 1 "the keyboard note of the chosen input passed through"
expect_count "82 40 00" 1 "its release passed through"
expect_count "92 41 60" 0 "a note of an input that is not a source"
expect_count "92 24 60" 0 "a note that a row takes, from the chosen input"
expect_count "92 24 05" 0 "a pad note of an input that is not a source"

# The row's attributes are written back as they were read.
grep -q 'numberFrom="row" rangeLow="127" rangeHigh="0"' "$VELMARR_APP_DATA_DIR/app-settings.xml" \
    || fail "the shaping is gone from the settings"
grep -q '<Source identifier="velmarr-virtual-in:Keys"/>' "$VELMARR_APP_DATA_DIR/app-settings.xml" \
    || fail "the Master Keyboard source is gone from the settings"
echo "output shaping test passed"
