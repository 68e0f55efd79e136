#!/usr/bin/env bash
# velmarr-headless.exe under Wine plays a replay through translation rows (one
# to every output, one to a NAME.out output of its own) and note pass-through
# into its output log and that NAME.out. When the Linux program is given, it
# plays the same files and both logs must hold the same messages in the same
# order (times differ from run to run).
#
# Both are ended with SIGKILL once everything has been written: Wine gives a
# program started without a console no Ctrl+C, so the release of held notes at
# the end is left to the Linux tests (tests/smoke/headless_smoke.sh).
#
#   headless_replay.sh PATH_TO_velmarr-headless.exe [PATH_TO_LINUX_velmarr-headless] WORK_FOLDER
set -euo pipefail
windows_program="$1"
linux_program="${2:-}"
work="$3"
fail() {
    echo "FAIL: $*" >&2
    for f in "$work"/*/run.log; do [ -f "$f" ] && sed "s|^|  $(basename "$(dirname "$f")"): |" "$f" >&2; done
    exit 1
}

# Row 1: pad (Note 36 on channel 10) -> Note 60 on channel 1, to every output.
# Row 2: controller 7 on channel 1 -> channel 2, to Lights.out only.
# Master Keyboard: channel 3. The replay's key 64 is still held at the end.
write_folder() {   # folder
    local folder="$1"
    mkdir -p "$folder/midi" "$folder/appdata"
    cat >"$folder/appdata/app-settings.xml" <<'XML'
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
          <Output type="CC" value="20" channel="2" valueMode="InputValue" device="Lights"/>
        </Mapping>
      </Mappings>
    </VelmarrPreset>
  </CurrentState>
  <MidiInputDevices>
    <Device identifier="velmarr-virtual-in:Player"/>
  </MidiInputDevices>
  <MidiOutputDevice identifier="velmarr-virtual-out"/>
  <MidiOutputDevices><Device identifier="velmarr-virtual-out:Lights"/></MidiOutputDevices>
  <NotePassthrough><Channel number="3" enabled="1"/></NotePassthrough>
</VelmarrSettings>
XML
    cat >"$folder/midi/Player.replay" <<'REPLAY'
# a pad tap, a key, a fader, a key left held
0    99 24 64
40   89 24 00
80   95 40 50
120  85 40 00
160  B0 07 10
170  07 40
180  B0 07 7F
220  95 41 60
REPLAY
    : >"$folder/midi/Lights.out"
}

# The messages of a log, without times, comments and blank lines.
messages() { sed -e 's/#.*//' -e '/^[[:space:]]*$/d' "$1" | cut -d' ' -f2- | tr 'a-f' 'A-F'; }
# Whether the output log holds the last message the replay leads to.
played() { [ -f "$1/midi/output.log" ] && messages "$1/midi/output.log" | grep -qx "92 41 60"; }

run() {   # name program-command...
    local name="$1" folder="$work/$1"; shift
    write_folder "$folder"
    local midi="$folder/midi" appdata="$folder/appdata"
    if [ "$name" = windows ]; then midi="Z:${midi//\//\\}"; appdata="Z:${appdata//\//\\}"; fi
    VELMARR_APP_DATA_DIR="$appdata" VELMARR_UPDATE_BASE_URL="" HOME="$folder" XDG_RUNTIME_DIR="$folder" \
        "$@" --virtual-midi="$midi" >"$folder/out.log" 2>"$folder/run.log" &
    local pid=$! waited=0
    until played "$folder"; do
        sleep 0.2
        waited=$((waited + 1))
        [ "$waited" -lt 150 ] || { kill -KILL "$pid" 2>/dev/null; fail "$name: the replay did not reach the output log"; }
        kill -0 "$pid" 2>/dev/null || fail "$name: the program ended while playing"
    done
    # Lines reach the logs within about 50 ms; the batched translations come
    # after their stroke. Then nothing more is sent.
    sleep 1.5
    kill -0 "$pid" 2>/dev/null || fail "$name: the program ended while playing"
    kill -KILL "$pid"
    wait "$pid" 2>/dev/null || true
    messages "$folder/midi/output.log" >"$folder/output.messages"
    messages "$folder/midi/Lights.out" >"$folder/lights.messages"
}

run windows wine "$windows_program"
w="$work/windows"
# What the replay must lead to on any system: the pad translated, keys passed
# through, the controller's row sent to Lights only.
for message in "90 3C 64" "80 3C 00" "92 40 50" "82 40 00" "92 41 60"; do
    grep -qx "$message" "$w/output.messages" || fail "windows: no \"$message\" in output.log"
done
grep -qx "B1 07 7F" "$w/lights.messages" || fail "windows: the controller's row sent nothing to Lights.out"
grep -q "^B1" "$w/output.messages" && fail "windows: the Lights row also went to output.log"

if [ -n "$linux_program" ] && [ -x "$linux_program" ]; then
    run linux "$linux_program"
    for log in output lights; do
        diff -u "$work/linux/$log.messages" "$w/$log.messages" >"$work/$log.diff" \
            || fail "the Windows program's $log log differs from the Linux one's: $(cat "$work/$log.diff")"
    done
    echo "headless replay: $(wc -l <"$w/output.messages") + $(wc -l <"$w/lights.messages") messages, the same under Wine as on Linux"
else
    echo "headless replay: $(wc -l <"$w/output.messages") + $(wc -l <"$w/lights.messages") messages under Wine (no Linux program to compare with)"
fi
