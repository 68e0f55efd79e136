#!/usr/bin/env bash
# window_title_picture.sh VELMARR FOLDER
#
# Starts Velmarr on a private X server with a preset whose table was changed
# since it was opened, on virtual devices where a key is held, and writes three
# pictures of the real window for the user manual into FOLDER:
# window-title-modified.png, the top of the window (its title bar, "Velmarr -
# Live set (modified)", and the menu bar); tooltip-learn.png, the tooltip of row
# 1's Learn button; and panic-notice.png, the foot of the window after Ctrl+P
# released the held key. Run from the repository:
#     bash tools/window_title_picture.sh build/Velmarr_artefacts/Release/Velmarr docs/images
set -euo pipefail

fail() { echo "window_title_picture: $*" >&2; exit 1; }

[ $# -eq 2 ] || fail "usage: window_title_picture.sh VELMARR FOLDER"
app="$(realpath "$1")"
folder="$(realpath -m "$2")"
mkdir -p "$folder"
[ -x "$app" ] || fail "no program at $1"

source "$(dirname "$0")/../tests/support/private_x.sh"
begin_app_session

# The preset leaves channel 10 unheard; the working state restored from the
# settings hears every channel, so it differs from the file.
preset="$HOME/Live set.velmarr.xml"
cat > "$preset" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<VelmarrPreset version="1">
  <ListeningChannels>
    <Channel index="10" enabled="false"/>
  </ListeningChannels>
  <Mappings/>
</VelmarrPreset>
XML
cat > "$VELMARR_APP_DATA_DIR/app-settings.xml" <<XML
<?xml version="1.0" encoding="UTF-8"?>
<VelmarrSettings version="2">
  <CurrentPreset path="$preset"/>
  <MidiOutputDevice identifier="velmarr-virtual-out"/>
</VelmarrSettings>
XML
# A key pressed a moment after the start and held, passed through to the output.
mkdir -p "$work/midi"
echo "200000 90 3C 64" > "$work/midi/Keys.replay"

"$app" --virtual-midi="$work/midi" > "$work/app.log" 2>&1 &
app_pid=$!

window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Velmarr - Live set \(modified\)$' 2>/dev/null | head -n 1) \
    || { cat "$work/app.log" >&2; fail "no window titled \"Velmarr - Live set (modified)\""; }
eval "$(xdotool getwindowgeometry --shell "$window")"
sleep 1 # the first paint

import -window root -crop "${WIDTH}x96+${X}+${Y}" +repage "$folder/window-title-modified.png" \
    || fail "could not grab the window"
echo "wrote $folder/window-title-modified.png"

# Row 1's Learn button lies at (391, 185) of the view; the tooltip shows after
# the pointer has rested there a moment, below the pointer.
read -r px py <<< "$(to_screen 391 185)"
xdotool mousemove "$px" "$py"
sleep 0.3
xdotool mousemove "$((px + 1))" "$py"
sleep 2
import -window root -crop "800x90+$((px - 170))+$((py - 30))" +repage "$folder/tooltip-learn.png" \
    || fail "could not grab the tooltip"
echo "wrote $folder/tooltip-learn.png"

# Panic from the keyboard: the notice at the right of the Incoming messages
# heading, below the table's last rows.
# A click on row 1's number gives the table the keyboard.
read -r rx ry <<< "$(to_screen 39 185)"
xdotool mousemove "$rx" "$ry" click 1 mousemove 5 5
sleep 0.3
xdotool key --window "$window" ctrl+p
sleep 0.5
read -r fx fy <<< "$(to_screen 0 600)"
import -window root -crop "${WIDTH}x$((Y + HEIGHT - fy))+${X}+${fy}" +repage "$folder/panic-notice.png" \
    || fail "could not grab the Panic notice"
echo "wrote $folder/panic-notice.png"
