#!/usr/bin/env bash
# Runs the real Velmarr binary on a private X server with a virtual MIDI folder
# whose chosen input is not there at start: the input is plugged in (a replay
# file appears) and holds a key, pulled out (the file goes) and plugged in again,
# and Velmarr is ended with SIGTERM while the key is held. The output log must
# show the key pressed each time and released each time, by Velmarr itself.
# Prints how long the input took to reach the output after it appeared, and how
# long after it went its held key was released (from the log's own times, whose
# origin the header gives at the output's opening, a little after the true one,
# so the figures err on the long side). The goals (1 s, 200 ms) are for an idle
# machine and are reported, not enforced: a loaded machine must only not lose
# the release.
set -u
source "$(dirname "${BASH_SOURCE[0]}")/../support/private_x.sh"
app="$1"
fail() { echo "FAIL: $*" >&2; exit 1; }

begin_app_session
midi="$work/midi"
log="$midi/output.log"
mkdir -p "$midi"

cat >"$VELMARR_APP_DATA_DIR/app-settings.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<VelmarrSettings version="2">
  <MidiInputDevices><Device identifier="velmarr-virtual-in:Keys"/></MidiInputDevices>
  <MidiOutputDevice identifier="velmarr-virtual-out"/>
  <NotePassthrough><Channel number="1" enabled="1"/></NotePassthrough>
</VelmarrSettings>
XML

"$app" --virtual-midi="$midi" >"$work/app.log" 2>&1 &
app_pid=$!
timeout 20 xdotool search --sync --onlyvisible --name '^Velmarr' >/dev/null 2>&1 \
    || { cat "$work/app.log" >&2; fail "no visible window titled Velmarr"; }

# The log's messages as "time bytes" lines, upper case.
messages() { [ -f "$log" ] && sed -e 's/#.*//' -e '/^[[:space:]]*$/d' "$log" | tr 'a-f' 'A-F'; }
count() { messages | cut -d' ' -f2- | grep -cx "$1"; }
has_count() { [ "$(count "$1")" -ge "$2" ]; }

# The wall-clock time (ms since 1970) of the log's time origin, from its header.
log_origin_ms() {
    python3 - "$log" <<'PY'
import sys, datetime, re
header = open(sys.argv[1]).readline()
stamp = re.search(r"from (\S+)", header).group(1)
print(int(datetime.datetime.fromisoformat(stamp).timestamp() * 1000))
PY
}
# Wall-clock ms at which the n-th (1-based) occurrence of a message was sent.
sent_at() {   # message n
    local t
    t="$(messages | awk -v m="$1" -v n="$2" '{ t = $1; $1 = ""; sub(/^ /, ""); if ($0 == m && ++k == n) { print t; exit } }')"
    [ -n "$t" ] || return 1
    echo $(( $(log_origin_ms) + ${t%.*} ))
}

for round in 1 2; do
    # Plugged in: the key goes down as the input opens and stays down.
    printf '0 90 3C 64\n' >"$work/Keys.replay"
    plugged=$(now_ms)
    mv "$work/Keys.replay" "$midi/Keys.replay"
    until_true 3 has_count "90 3C 64" "$round" || { cat "$work/app.log" >&2; fail "round $round: the plugged-in input was not opened"; }
    echo "round $round: plugged in; first message out after $(( $(sent_at "90 3C 64" "$round") - plugged )) ms (goal: 1000 ms)"

    # Pulled out: its held key is released by Velmarr.
    pulled=$(now_ms)
    rm "$midi/Keys.replay"
    until_true 3 has_count "80 3C 00" "$round" || fail "round $round: the held key was not released when its input went"
    released=$(( $(sent_at "80 3C 00" "$round") - pulled ))
    echo "round $round: pulled out; held key released after $released ms (goal: 200 ms)"
done

# Held while Velmarr is asked to quit: released before it ends.
printf '0 90 3C 64\n' >"$work/Keys.replay"
mv "$work/Keys.replay" "$midi/Keys.replay"
until_true 3 has_count "90 3C 64" 3 || fail "the input was not opened a third time"
kill -TERM "$app_pid"
wait_for_exit "$app_pid" 5
app_pid=""
[ "$status" -eq 0 ] || { cat "$work/app.log" >&2; fail "exit status $status after SIGTERM"; }
has_count "80 3C 00" 3 || { messages >&2; fail "the held key was not released when Velmarr quit"; }
echo "app hot-plug test passed"
