#!/usr/bin/env bash
# Runs the real Velmarr binary on a private X server with a controller "Pads":
# a live input Pads.pipe and an output Pads.out of the same name, which is not
# chosen under MIDI Out. Two toggle pad rows have feedback on: their states
# must reach Pads.out at start, a pad's LED must light and darken with its
# toggle, Pads.out must be given the states again when it is plugged in again,
# the LEDs must go off on Panic and at quit, and nothing but feedback may reach Pads.
set -u
source "$(dirname "${BASH_SOURCE[0]}")/../support/private_x.sh"
app="$1"
fail() { echo "FAIL: $*" >&2; exit 1; }

begin_app_session
midi="$work/midi"
mkdir -p "$midi"
mkfifo "$midi/Pads.pipe"
: >"$midi/Pads.out"

# Row 1: pad (Note 36, channel 10) toggles Note 60; feedback with the default values.
# Row 2: pad (Note 38, channel 10) toggles Note 62; feedback lit with the value 5.
cat >"$VELMARR_APP_DATA_DIR/app-settings.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<VelmarrSettings version="2">
  <CurrentPreset/>
  <CurrentState>
    <VelmarrPreset version="1">
      <Mappings>
        <Mapping row="0">
          <Input type="Note" value="36" channel="10" device="Pads"/>
          <Output type="Note" value="60" channel="1" valueMode="Fixed" toggle="1"/>
          <Feedback/>
        </Mapping>
        <Mapping row="1">
          <Input type="Note" value="38" channel="10" device="Pads"/>
          <Output type="Note" value="62" channel="1" valueMode="Fixed" toggle="1"/>
          <Feedback on="5"/>
        </Mapping>
      </Mappings>
    </VelmarrPreset>
  </CurrentState>
  <MidiInputDevices><Device identifier="velmarr-virtual-in:Pads"/></MidiInputDevices>
  <MidiOutputDevice identifier="velmarr-virtual-out"/>
</VelmarrSettings>
XML

"$app" --virtual-midi="$midi" >"$work/app.log" 2>&1 &
app_pid=$!
timeout 20 xdotool search --sync --onlyvisible --name '^Velmarr( - .*)?$' >/dev/null 2>&1 \
    || { cat "$work/app.log" >&2; fail "no visible window titled Velmarr"; }

# The controller's messages, one a line in upper-case hex, without the times.
leds() { sed -e 's/#.*//' -e '/^[[:space:]]*$/d' "$midi/Pads.out" 2>/dev/null | cut -d' ' -f2- | tr 'a-f' 'A-F'; }
count() { leds | grep -cx "$1"; }
has_count() { [ "$(count "$1")" -ge "$2" ]; }
press() { echo "99 $1 64" >"$midi/Pads.pipe"; sleep 0.05; echo "89 $1 00" >"$midi/Pads.pipe"; }

# The preset's states at start.
until_true 5 has_count "99 24 00" 1 || { leds >&2; cat "$work/app.log" >&2; fail "the first pad's state was not sent at start"; }
until_true 2 has_count "99 26 00" 1 || { leds >&2; fail "the second pad's state was not sent at start"; }

# The first pad lights and darkens its LED.
press 24
until_true 3 has_count "99 24 7F" 1 || { leds >&2; fail "the pad's LED did not light"; }
press 24
until_true 3 has_count "99 24 00" 2 || { leds >&2; fail "the pad's LED did not go dark"; }

# The second pad lights with its own value, and stays lit.
press 26
until_true 3 has_count "99 26 05" 1 || { leds >&2; fail "the second pad's LED did not light with its value"; }

# Pads pulled out and plugged in again: it is given the states again. (The pause holds the
# file away long enough for the folder's watch to see it gone: a file made again at once is
# the same output, written on.)
rm "$midi/Pads.out"
sleep 0.5
: >"$midi/Pads.out"
until_true 5 has_count "99 26 05" 1 || { leds >&2; fail "the lit LED was not sent again after the controller came back"; }
[ "$(count "99 24 00")" -ge 1 ] || { leds >&2; fail "the dark LED was not sent again after the controller came back"; }

# Panic from its button ends the toggle, and its LED goes off; the pad lights it again.
wid="$(xdotool search --onlyvisible --name '^Velmarr( - .*)?$' | head -n 1)"
eval "$(xdotool getwindowgeometry --shell "$wid")"
read -r px py <<<"$(to_screen 196 28)"
xdotool mousemove "$px" "$py" click 1 mousemove 5 5
until_true 3 has_count "99 26 00" 1 || { leds >&2; fail "Panic did not switch the lit LED off"; }
# Panic holds the controller off for half a second (an echo in flight must not start a loop
# again): a press in that moment is not played, so the pad is pressed until it lights.
relit() { has_count "99 26 05" 2 && return 0; press 26; until_true 1 has_count "99 26 05" 2; }
until_true 5 relit || { leds >&2; fail "the pad did not light its LED again after Panic"; }

kill -TERM "$app_pid"
wait_for_exit "$app_pid" 5
app_pid=""
[ "$status" -eq 0 ] || { cat "$work/app.log" >&2; fail "exit status $status"; }

# At quit the lit LED goes off, and it was the last word to the controller.
[ "$(leds | tail -n 1)" = "99 26 00" ] || { leds >&2; fail "the lit LED was not switched off at quit"; }

# Only feedback reached the controller: no translated note, nothing passed through.
others="$(leds | grep -v -E '^99 2[46] (00|7F|05)$' || true)"
[ -z "$others" ] || { echo "$others" >&2; fail "Pads received more than feedback"; }

# The translations went to the chosen output.
grep -qiE " 90 3C [0-9A-F]{2}$" "$midi/output.log" || { cat "$midi/output.log" >&2; fail "the pad's note did not reach the chosen output"; }
echo "app feedback test passed"
