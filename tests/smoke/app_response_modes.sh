#!/usr/bin/env bash
# Runs the real Velmarr binary on a private X server with virtual MIDI devices and
# rows of every response mode: two pads on At once rows hit together, a pad on an
# After the stroke row, and a controller swept on a Follow row. The output log is
# checked for what each mode sends, and the settings file for the modes.
set -u
source "$(dirname "${BASH_SOURCE[0]}")/../support/private_x.sh"
app="$1"
fail() { echo "FAIL: $*" >&2; exit 1; }

begin_app_session
mkdir -p "$work/midi"

# Row 1: pad Note 36 on channel 10 -> Note 60 on channel 1, At once.
# Row 2: pad Note 40 on channel 10 -> Note 62 on channel 1, At once.
# Row 3: pad Note 38 on channel 10 -> Note 64 on channel 1, After the stroke.
# Row 4: CC 11 on channel 1 -> the same controller with its value on channel 2, Follow.
# Master Keyboard: channel 3. Input "Player", output the virtual output.
cat >"$VELMARR_APP_DATA_DIR/app-settings.xml" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<VelmarrSettings version="2">
  <CurrentPreset/>
  <CurrentState>
    <VelmarrPreset version="1">
      <Mappings>
        <Mapping row="0" response="immediate">
          <Input type="Note" value="36" channel="10"/>
          <Output type="Note" value="60" channel="1" valueMode="Fixed"/>
        </Mapping>
        <Mapping row="1" response="immediate">
          <Input type="Note" value="40" channel="10"/>
          <Output type="Note" value="62" channel="1" valueMode="Fixed"/>
        </Mapping>
        <Mapping row="2">
          <Input type="Note" value="38" channel="10"/>
          <Output type="Note" value="64" channel="1" valueMode="Fixed"/>
        </Mapping>
        <Mapping row="3" response="follow">
          <Input type="CC" value="11" channel="1"/>
          <Output type="CC" value="11" channel="2" valueMode="InputValue"/>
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

# A second after the input opens, so the window is up: the two At once pads hit
# together and released, the After the stroke pad tapped, then controller 11 swept
# from 0 to 127, one value every 5 ms.
{
    echo "1000 99 24 64 99 28 64"
    echo "1004 89 24 00 89 28 00"
    echo "1200 99 26 64"
    echo "1204 89 26 00"
    for v in $(seq 0 127); do printf '%d B0 0B %02X\n' $((1500 + 5 * v)) "$v"; done
} >"$work/midi/Player.replay"

play_on_virtual_devices 3.5
count() { echo "$sent" | grep -cx "$1"; }

# Hit together, both At once pads sound (a batch would have translated one of them),
# and each release is translated too.
[ "$(count '90 3C 64')" -eq 1 ] || fail "pad 36 was not translated exactly once"
[ "$(count '90 3E 64')" -eq 1 ] || fail "pad 40, hit together with pad 36, was not translated exactly once"
[ "$(count '80 3C 00')" -ge 1 ] || fail "no Note Off 60"
[ "$(count '80 3E 00')" -ge 1 ] || fail "no Note Off 62"

# The After the stroke pad's quick tap: its press, once.
[ "$(count '90 40 64')" -eq 1 ] || fail "the After the stroke tap was not translated exactly once"

# The Follow sweep: many values while it moves, ending on the exact last one.
follow="$(echo "$sent" | grep '^B1 0B ' || true)"
values="$(echo "$follow" | grep -c . || true)"
echo "Follow sweep of 128 values over 640 ms: $values values sent, the last: $(echo "$follow" | tail -1)" >&2
[ "$values" -ge 10 ] || fail "the Follow sweep sent only $values values"
[ "$values" -le 128 ] || fail "the Follow sweep sent more values than it received"
[ "$(echo "$follow" | tail -1)" = "B1 0B 7F" ] || fail "the Follow sweep did not end on its last value"

# The modes are still in the settings file after quitting; the default is not written.
settings="$VELMARR_APP_DATA_DIR/app-settings.xml"
grep -q '<Mapping row="0" response="immediate">' "$settings" || fail "row 1's mode is gone from the settings"
grep -q '<Mapping row="3" response="follow">' "$settings" || fail "row 4's mode is gone from the settings"
[ "$(grep -c 'response=' "$settings")" -eq 3 ] || fail "the settings hold response attributes of other rows"
echo "app response modes test passed"
