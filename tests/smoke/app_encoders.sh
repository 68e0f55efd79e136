#!/usr/bin/env bash
# Runs the real Velmarr binary on a private X server with virtual MIDI devices: an
# endless knob turned both ways on a relative row, and a fader with pickup that
# waits for the output controller another fader moved. The output log is checked
# for what each row sends, and the settings file for the rows' new attributes.
set -u
source "$(dirname "${BASH_SOURCE[0]}")/../support/private_x.sh"
app="$1"
fail() { echo "FAIL: $*" >&2; exit 1; }

begin_app_session
mkdir -p "$work/midi"

# Row 1: endless knob CC 16 (two's complement) -> CC 74 on channel 1, At once.
# Row 2: fader CC 7 -> CC 20 on channel 1, with pickup, At once.
# Row 3: fader CC 8 -> CC 20 on channel 1, At once (moves the output first).
cat >"$VELMARR_APP_DATA_DIR/app-settings.xml" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<VelmarrSettings version="2">
  <CurrentPreset/>
  <CurrentState>
    <VelmarrPreset version="1">
      <Mappings>
        <Mapping row="0" response="immediate">
          <Input type="CC" value="16" channel="1" inputMode="relative2c"/>
          <Output type="CC" value="74" channel="1" valueMode="InputValue" numberFrom="row"/>
        </Mapping>
        <Mapping row="1" response="immediate">
          <Input type="CC" value="7" channel="1"/>
          <Output type="CC" value="20" channel="1" valueMode="InputValue" numberFrom="row" pickup="1"/>
        </Mapping>
        <Mapping row="2" response="immediate">
          <Input type="CC" value="8" channel="1"/>
          <Output type="CC" value="20" channel="1" valueMode="InputValue" numberFrom="row"/>
        </Mapping>
      </Mappings>
    </VelmarrPreset>
  </CurrentState>
  <MidiInputDevices><Device identifier="velmarr-virtual-in:Player"/></MidiInputDevices>
  <MidiOutputDevice identifier="velmarr-virtual-out"/>
  <SelectToSend enabled="0"/>
</VelmarrSettings>
EOF

# A second after the input opens: the knob five steps clockwise and two back,
# then one step of three; the other fader sets CC 20 to 100; the pickup fader
# moves from 10 to 60 (below: nothing), then to 105 and 106 (past 100: sent).
{
    t=1000
    for d in 01 01 01 01 01 7F 7F 03; do echo "$t B0 10 $d"; t=$((t + 20)); done
    echo "1400 B0 08 64"
    t=1500
    for v in 0A 1E 3C 69 6A; do echo "$t B0 07 $v"; t=$((t + 20)); done
} >"$work/midi/Player.replay"

play_on_virtual_devices 2.5

knob="$(echo "$sent" | grep '^B0 4A ' | cut -d' ' -f3 | tr '\n' ' ')"
echo "endless knob sent: $knob" >&2
[ "$knob" = "01 02 03 04 05 04 03 06 " ] || fail "the endless knob sent '$knob'"

fader="$(echo "$sent" | grep '^B0 14 ' | cut -d' ' -f3 | tr '\n' ' ')"
echo "controller 20 sent: $fader" >&2
[ "$fader" = "64 69 6A " ] || fail "the pickup fader did not wait for 100 and then follow: '$fader'"

settings="$VELMARR_APP_DATA_DIR/app-settings.xml"
grep -q 'inputMode="relative2c"' "$settings" || fail "the knob's input mode is gone from the settings"
[ "$(grep -c 'pickup="1"' "$settings")" -eq 1 ] || fail "pickup is not on exactly one row in the settings"
echo "app encoders test passed"
