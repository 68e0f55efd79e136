#!/usr/bin/env bash
# Builds the Debian package from a configured and built tree, unpacks it into a
# temporary root (as dpkg would install it, without touching the system), checks
# what it holds, starts the installed program on a private X server and checks
# that "Help > User Manual" finds the manual beside it: the manual is handed to
# the desktop's opener, and without the file the warning box appears instead;
# an opener that finds no PDF program brings a box too, and is not left behind.
#
#   package_smoke.sh BUILD_FOLDER
set -u
source "$(dirname "${BASH_SOURCE[0]}")/../support/private_x.sh"
build="$(cd "$1" && pwd)"
fail() { echo "FAIL: $*" >&2; [ -f "${work:-/nonexistent}/app.log" ] && sed 's/^/  app: /' "$work/app.log" >&2; exit 1; }

work="$(mktemp -d)"
xvfb_pid=""
app_pid=""
cleanup() {
    [ -n "$app_pid" ] && kill -KILL "$app_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

# --- the package and what it installs ---------------------------------------
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/package" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log" >&2; fail "cpack could not build the package"; }
deb=$(ls "$work"/package/velmarr_*.deb 2>/dev/null | head -n 1)
[ -n "$deb" ] || fail "no velmarr_*.deb was made"
dpkg-deb -I "$deb" | grep -q "Depends:.*libasound2" || fail "the package does not declare its libraries"

root="$work/root"
dpkg-deb -x "$deb" "$root"
program="$root/usr/lib/velmarr/Velmarr"
[ -x "$program" ] || fail "the program is not at /usr/lib/velmarr/Velmarr"
[ -f "$root/usr/lib/velmarr/User Manual.pdf" ] || fail "User Manual.pdf is not beside the program"
[ "$(readlink "$root/usr/bin/velmarr")" = "../lib/velmarr/Velmarr" ] || fail "/usr/bin/velmarr does not lead to the program"
desktop="$root/usr/share/applications/velmarr.desktop"
grep -qx "Exec=velmarr" "$desktop" && grep -qx "Icon=velmarr" "$desktop" || fail "the desktop entry does not start velmarr with its icon"
[ -f "$root/usr/share/icons/hicolor/scalable/apps/velmarr.svg" ] || fail "the icon is missing"

# The program without a window, its manual page and its systemd user unit, not enabled.
[ -x "$root/usr/bin/velmarr-headless" ] || fail "/usr/bin/velmarr-headless is missing"
[ -f "$root/usr/share/man/man1/velmarr-headless.1" ] || fail "the manual page of velmarr-headless is missing"
unit="$root/usr/lib/systemd/user/velmarr-headless.service"
grep -qx "ExecStart=velmarr-headless" "$unit" 2>/dev/null || fail "the systemd user unit is missing or does not start velmarr-headless"
[ -z "$(find "$root" -path '*/etc/systemd/*' 2>/dev/null)" ] || fail "the package enables a systemd unit"
mkdir -p "$work/headless-midi"
env -u DISPLAY "$root/usr/bin/velmarr-headless" --list-devices --virtual-midi="$work/headless-midi" 2>"$work/headless.log" \
    | grep -qx "$(printf 'output\tVelmarr Virtual Output\tvelmarr-virtual-out')" \
    || fail "the installed velmarr-headless does not list the devices: $(cat "$work/headless.log")"

# --- the installed program ---------------------------------------------------
start_private_x "$work"
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_RUNTIME_DIR="$work/run"
export VELMARR_APP_DATA_DIR="$work/settings"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" "$VELMARR_APP_DATA_DIR" "$work/midi" "$work/bin"
chmod 700 "$XDG_RUNTIME_DIR"

# The desktop's opener, replaced by one that writes down what it was asked to open.
printf '#!/bin/sh\nprintf "%%s\\n" "$1" >> "%s/opened"\n' "$work" > "$work/bin/xdg-open"
chmod +x "$work/bin/xdg-open"
export PATH="$work/bin:$PATH"

alert_shown() { xdotool search --onlyvisible --name '^User Manual$' >/dev/null 2>&1; }
manual_opened() { grep -qxF "$root/usr/lib/velmarr/User Manual.pdf" "$work/opened" 2>/dev/null; }

# Starts the installed command, clicks Help, chooses "User Manual" (the first item).
choose_user_manual() {
    "$root/usr/bin/velmarr" --virtual-midi="$work/midi" >"$work/app.log" 2>&1 &
    app_pid=$!
    local window
    window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Velmarr( - .*)?$' 2>/dev/null | head -n 1)
    [ -n "$window" ] || fail "the installed program showed no window"
    eval "$(xdotool getwindowgeometry --shell "$window")"
    # The Help button's centre in the view's 1253 x 834 design, (139, 28), scaled
    # into the content below the 32-pixel title bar like the main component does.
    read -r hx hy < <(awk -v X="$X" -v Y="$Y" -v W="$WIDTH" -v H="$HEIGHT" 'BEGIN {
        ch = H - 32; s = ch / 834; if (W / 1253 < s) s = W / 1253
        printf "%d %d", int(X + (W - s * 1253) / 2 + s * 139 + 0.5), int(Y + 32 + (ch - s * 834) / 2 + s * 28 + 0.5) }')
    sleep 0.5
    xdotool mousemove "$hx" "$hy" click 1
    sleep 0.5
    xdotool key --delay 60 Down Return
}

stop_app() {
    kill -TERM "$app_pid"
    for _ in $(seq 100); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.05; done
    wait "$app_pid" 2>/dev/null
    app_pid=""
}

# The child processes of a process, and those of them that ended unreaped.
children_of() { ps -o pid=,stat= --ppid "$1" 2>/dev/null; }
zombies_of() { children_of "$1" | awk '$2 ~ /^Z/' | wc -l; }

choose_user_manual
until_true 10 manual_opened || fail "Help > User Manual did not open the installed manual"
sleep 0.5
alert_shown && fail "the missing-manual box appeared although the manual is installed"
[ "$(zombies_of "$app_pid")" -eq 0 ] || fail "the opener was left behind unreaped: $(children_of "$app_pid")"
stop_app

# An opener that finds no program for PDF files (xdg-open's status 3): a box says
# where the manual lies, and the opener is not left behind.
printf '#!/bin/sh\nexit 3\n' > "$work/bin/xdg-open"
choose_user_manual
until_true 10 alert_shown || fail "with no PDF program, no 'User Manual' box appeared"
[ "$(zombies_of "$app_pid")" -eq 0 ] || fail "the opener was left behind unreaped: $(children_of "$app_pid")"
stop_app
printf '#!/bin/sh\nprintf "%%s\\n" "$1" >> "%s/opened"\n' "$work" > "$work/bin/xdg-open"

# Without the file, the same choice says so instead.
rm "$root/usr/lib/velmarr/User Manual.pdf"
rm -f "$work/opened"
choose_user_manual
until_true 10 alert_shown || fail "without the manual, no 'User Manual' warning box appeared"
[ -f "$work/opened" ] && fail "something was opened although the manual is missing"
stop_app

echo "package: $(basename "$deb") installs the program, its manual, command, desktop entry and icon, and velmarr-headless with its manual page and user unit; Help finds the manual"
