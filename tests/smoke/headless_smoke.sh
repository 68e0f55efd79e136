#!/usr/bin/env bash
# Runs velmarr-headless with no display on live virtual inputs: a pad translated
# and passed through, a chosen input missing at start and plugged in, Panic by
# SIGUSR1, a second start turned away, SIGTERM while a key is held (released
# before it ends, exit status 0), and the settings file left as it was. Checks
# each error message and exit status 1 for bad options and files, and that the
# program needs no GUI library.
#
#   headless_smoke.sh PATH_TO_velmarr-headless
set -u
source "$(dirname "${BASH_SOURCE[0]}")/../support/private_x.sh"
program="$1"
work="$(mktemp -d)"
run_pid=""
fail() {
    echo "FAIL: $*" >&2
    [ -f "$work/run.log" ] && sed 's/^/  headless: /' "$work/run.log" >&2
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
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" "$VELMARR_APP_DATA_DIR" "$midi"
chmod 700 "$XDG_RUNTIME_DIR"
mkfifo "$midi/Player.pipe"

# No GUI library, no X: the program links the core alone.
if ldd "$program" | grep -Eq 'libX11|libfreetype|libGL'; then
    fail "velmarr-headless links a GUI library: $(ldd "$program" | grep -E 'libX11|libfreetype|libGL')"
fi

# --- errors: a clear line on standard error, exit status 1 -------------------
printf 'not xml\n' >"$work/garbage.xml"
expect_error() {   # message arguments...
    local message="$1"; shift
    local status=0
    "$program" "$@" >"$work/out.log" 2>"$work/err.log" || status=$?
    [ "$status" -eq 1 ] || fail "$* ended with status $status, not 1"
    grep -qxF "velmarr-headless: $message" "$work/err.log" || fail "$*: expected \"$message\", got: $(cat "$work/err.log")"
}
expect_error "unknown option --bogus (see --help)" --bogus
expect_error "--virtual-midi needs a folder, e.g. --virtual-midi=/path/to/folder" --virtual-midi
expect_error "Virtual MIDI folder not found: $work/nowhere" --virtual-midi="$work/nowhere"
expect_error "the settings file $work/absent.xml does not exist" --settings="$work/absent.xml" --virtual-midi="$midi"
expect_error "the settings file $work/garbage.xml cannot be read as Velmarr settings" --settings "$work/garbage.xml" --virtual-midi="$midi"
expect_error "the preset $work/garbage.xml cannot be read as a Velmarr preset" --preset="$work/garbage.xml" --virtual-midi="$midi"
cp "$work/garbage.xml" "$VELMARR_APP_DATA_DIR/app-settings.xml"
expect_error "the settings file $VELMARR_APP_DATA_DIR/app-settings.xml cannot be read as Velmarr settings" --virtual-midi="$midi"
[ ! -e "$VELMARR_APP_DATA_DIR/app-settings.xml" ] || cmp -s "$work/garbage.xml" "$VELMARR_APP_DATA_DIR/app-settings.xml" \
    || fail "a settings file that could not be read was changed"

# --- the device list ---------------------------------------------------------
"$program" --list-devices --virtual-midi="$midi" >"$work/devices.txt" 2>"$work/err.log" || fail "--list-devices failed: $(cat "$work/err.log")"
printf 'input\tPlayer\tvelmarr-virtual-in:Player\noutput\tVelmarr Virtual Output\tvelmarr-virtual-out\n' | cmp -s - "$work/devices.txt" \
    || fail "--list-devices printed: $(cat "$work/devices.txt")"

# A folder whose name holds quotes and spaces is taken as the shell gave it.
odd="$work/odd \"Stage 'B"
mkdir "$odd" && : >"$odd/Lights.out"
"$program" --list-devices --virtual-midi "$odd" >"$work/devices.txt" 2>"$work/err.log" || fail "--list-devices in $odd failed: $(cat "$work/err.log")"
grep -qxF "$(printf 'output\tLights\tvelmarr-virtual-out:Lights')" "$work/devices.txt" || fail "--list-devices in $odd printed: $(cat "$work/devices.txt")"

# --- a run -------------------------------------------------------------------
# Row 1: pad (Note 36 on channel 10) -> Note 60 on channel 1. Master Keyboard:
# channel 3. Inputs: Player (live) and Drums (not plugged in yet).
cat >"$VELMARR_APP_DATA_DIR/app-settings.xml" <<'XML'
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
      </Mappings>
    </VelmarrPreset>
  </CurrentState>
  <MidiInputDevices>
    <Device identifier="velmarr-virtual-in:Player"/>
    <Device identifier="velmarr-virtual-in:Drums"/>
  </MidiInputDevices>
  <MidiOutputDevice identifier="velmarr-virtual-out"/>
  <NotePassthrough><Channel number="3" enabled="1"/></NotePassthrough>
</VelmarrSettings>
XML
cp "$VELMARR_APP_DATA_DIR/app-settings.xml" "$work/settings-before.xml"

"$program" --virtual-midi="$midi" 2>"$work/run.log" &
run_pid=$!
said() { grep -qxF "velmarr-headless: $1" "$work/run.log"; }
until_true 10 said "running: SIGUSR1 is Panic, SIGTERM ends it" || fail "the run did not start"
said "input Player (velmarr-virtual-in:Player) opened" || fail "no line for the opened input"
said "input velmarr-virtual-in:Drums missing: not plugged in, waiting for it" || fail "no line for the missing input"
said "output Velmarr Virtual Output (velmarr-virtual-out) opened" || fail "no line for the opened output"

log="$midi/output.log"
messages() { [ -f "$log" ] && sed -e 's/#.*//' -e '/^[[:space:]]*$/d' "$log" | cut -d' ' -f2- | tr 'a-f' 'A-F'; }
count() { messages | grep -cx "$1"; }
sent() { [ "$(count "$1")" -ge "${2:-1}" ]; }

exec 7>"$midi/Player.pipe"   # held open for the whole run
printf '99 24 64\n89 24 00\n' >&7
until_true 3 sent "90 3C 64" || fail "the pad was not translated to Note 60 on channel 1"
until_true 3 sent "92 24 64" || fail "the pad was not passed through on channel 3"

# Plugged in: the missing input is opened and said to be back.
printf '0 95 30 40\n' >"$work/Drums.replay"
mv "$work/Drums.replay" "$midi/Drums.replay"
until_true 3 said "input Drums (velmarr-virtual-in:Drums) back" || fail "the input plugged in was not said to be back"
until_true 3 sent "92 30 40" || fail "the input plugged in was not passed through"

# Panic by SIGUSR1: the held key released, all notes off on every channel, still running.
printf '95 40 60\n' >&7
until_true 3 sent "92 40 60" || fail "the held key was not passed through"
kill -USR1 "$run_pid"
until_true 3 said "panic: every note released" || fail "SIGUSR1 did not bring a Panic"
until_true 3 sent "BF 40 00" || fail "Panic did not reach the sustain off of channel 16"
sent "82 40 00" || fail "Panic did not release the held key"
sent "B0 7B 00" || fail "Panic sent no All Notes Off"
kill -0 "$run_pid" 2>/dev/null || fail "the run ended after SIGUSR1"

# A second start of the same user is turned away.
status=0
"$program" --virtual-midi="$midi" 2>"$work/second.log" || status=$?
[ "$status" -eq 1 ] || fail "a second start ended with status $status, not 1"
grep -qxF "velmarr-headless: Velmarr already runs for this user, in a window (now brought forward) or headless; velmarr-headless does not run beside it" \
    "$work/second.log" || fail "the second start said: $(cat "$work/second.log")"
until_true 3 said "another start of Velmarr for this user was turned away: velmarr-headless runs" || fail "the running one said nothing of the second start"

# SIGTERM while a key is held: released before the end, status 0.
printf '95 41 60\n' >&7
until_true 3 sent "92 41 60" || fail "the second held key was not passed through"
kill -TERM "$run_pid"
wait_for_exit "$run_pid" 5
run_pid=""
[ "$status" -eq 0 ] || fail "exit status $status after SIGTERM"
sent "82 41 00" || fail "the held key was not released when the run ended"
said "stopped" || fail "no last line"
cmp -s "$work/settings-before.xml" "$VELMARR_APP_DATA_DIR/app-settings.xml" || fail "the settings file was written without --save-settings"

echo "headless: translated, passed through, reported the devices, Panic by SIGUSR1, turned a second start away, released at SIGTERM; $(messages | wc -l) messages sent"
