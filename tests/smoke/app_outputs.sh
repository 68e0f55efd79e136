#!/usr/bin/env bash
# Runs the real Velmarr binary on a private X server with two virtual outputs
# named by files, Synth.out and Drums.out, both chosen: a pad row sent to Drums
# alone, a row sent to every chosen output, and a keyboard note passed through.
# Each output's file must hold what was meant for it, each Note On with its Note
# Off on the same output; Drums is then pulled out (its file goes) and plugged in
# again (the file comes back) and must receive the pad again; the choice and the
# row's output must still be in the settings file after quitting.
set -u
source "$(dirname "${BASH_SOURCE[0]}")/../support/private_x.sh"
app="$1"
fail() { echo "FAIL: $*" >&2; exit 1; }

begin_app_session
midi="$work/midi"
mkdir -p "$midi"
: >"$midi/Synth.out"
: >"$midi/Drums.out"

# Row 1: pad (Note 36, channel 10) -> Note 60 on channel 1, to Drums only.
# Row 2: pad (Note 38, channel 10) -> Note 62 on channel 1, to every chosen output.
# Master Keyboard: channel 3, to every chosen output.
cat >"$VELMARR_APP_DATA_DIR/app-settings.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<VelmarrSettings version="2">
  <CurrentPreset/>
  <CurrentState>
    <VelmarrPreset version="1">
      <Mappings>
        <Mapping row="0">
          <Input type="Note" value="36" channel="10"/>
          <Output type="Note" value="60" channel="1" valueMode="Fixed" device="Drums"/>
        </Mapping>
        <Mapping row="1">
          <Input type="Note" value="38" channel="10"/>
          <Output type="Note" value="62" channel="1" valueMode="Fixed"/>
        </Mapping>
      </Mappings>
    </VelmarrPreset>
  </CurrentState>
  <MidiInputDevices><Device identifier="velmarr-virtual-in:Player"/></MidiInputDevices>
  <MidiOutputDevice identifier="velmarr-virtual-out:Synth"/>
  <MidiOutputDevices><Device identifier="velmarr-virtual-out:Drums"/></MidiOutputDevices>
  <NotePassthrough><Channel number="3" enabled="1"/></NotePassthrough>
</VelmarrSettings>
XML

# A second after the input opens, so that the window is up: two pad taps, then a key.
cat >"$work/Player.replay" <<'REPLAY'
1000 99 24 64
1004 89 24 00
1400 99 26 64
1404 89 26 00
1800 95 40 60
1900 85 40 00
REPLAY
cp "$work/Player.replay" "$midi/Player.replay"

"$app" --virtual-midi="$midi" >"$work/app.log" 2>&1 &
app_pid=$!
timeout 20 xdotool search --sync --onlyvisible --name '^Velmarr( - .*)?$' >/dev/null 2>&1 \
    || { cat "$work/app.log" >&2; fail "no visible window titled Velmarr"; }

# An output file's messages, one a line in upper-case hex, without the times.
sent_to() { sed -e 's/#.*//' -e '/^[[:space:]]*$/d' "$midi/$1.out" 2>/dev/null | cut -d' ' -f2- | tr 'a-f' 'A-F'; }
count() { sent_to "$1" | grep -cx "$2"; }
has_count() { [ "$(count "$1" "$2")" -ge "$3" ]; }

until_true 6 has_count Synth "82 40 00" 1 || { sent_to Synth >&2; cat "$work/app.log" >&2; fail "the key never reached Synth"; }
until_true 3 has_count Drums "80 3C 00" 1 || { sent_to Drums >&2; fail "the pad row never reached Drums"; }

for message in "90 3C 64" "80 3C 00"; do
    [ "$(count Drums "$message")" -eq 1 ] || fail "Drums: expected $message once"
    [ "$(count Synth "$message")" -eq 0 ] || fail "Synth got $message, meant for Drums alone"
done
for output in Synth Drums; do
    for message in "90 3E 64" "80 3E 00" "92 24 64" "82 24 00" "92 40 60" "82 40 00"; do
        [ "$(count "$output" "$message")" -eq 1 ] || { sent_to "$output" >&2; fail "$output: expected $message once"; }
    done
done

# Drums pulled out and plugged in again (an empty file), then the input again.
rm "$midi/Drums.out"
sleep 0.5
: >"$midi/Drums.out"
sleep 0.5
rm "$midi/Player.replay"
sleep 0.5
cp "$work/Player.replay" "$midi/Player.replay"
until_true 6 has_count Drums "80 3C 00" 1 || { sent_to Drums >&2; fail "the pad did not reach Drums after it came back"; }
until_true 3 has_count Synth "82 40 00" 2 || fail "the key did not reach Synth the second time"

kill -TERM "$app_pid"
wait_for_exit "$app_pid" 5
app_pid=""
[ "$status" -eq 0 ] || { cat "$work/app.log" >&2; fail "exit status $status"; }

# Every Note On ended on the output it was sent to.
for output in Synth Drums; do
    ons="$(sent_to "$output" | grep -c '^9. .. [^0]')"
    offs="$(sent_to "$output" | grep -Ec '^8. .. ..|^9. .. 00')"
    [ "$ons" -eq "$offs" ] || { sent_to "$output" >&2; fail "$output: $ons Note Ons but $offs Note Offs"; }
done

settings="$VELMARR_APP_DATA_DIR/app-settings.xml"
grep -q '<MidiOutputDevice identifier="velmarr-virtual-out:Synth"/>' "$settings" || fail "the first output is gone from the settings"
grep -q '<Device identifier="velmarr-virtual-out:Drums"/>' "$settings" || fail "the second output is gone from the settings"
grep -q 'device="Drums"' "$settings" || fail "the row's output is gone from the settings"
echo "app outputs test passed"
