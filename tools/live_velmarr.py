"""Starts the real Velmarr program for the measuring scripts in this folder.

A private X server, a private home, runtime and settings folder, two live virtual
inputs (In1.pipe and In2.pipe) and the virtual output, all in one new work folder.
"""
import ctypes
import os
import signal
import subprocess
import tempfile
import time
from types import SimpleNamespace


def settings_xml(rows, more_outputs=(), tray_notice_seen=False):
    """A settings file: all channels listened to, Master Keyboard on channel 1, inputs
    In1 and In2 and the virtual output chosen, and after it the named virtual outputs
    more_outputs ("NAME.out", see start()); rows maps a row index to its whole
    "Mapping" element, every other row keeps its default output. With
    tray_notice_seen the first close of the window says nothing (see hide_in_tray)."""
    mappings = "".join(rows.get(i, '<Mapping row="%d"><Output type="Note" value="60" channel="1" valueMode="Fixed"/>'
                                   '</Mapping>' % i) for i in range(127))
    channels = "".join('<Channel index="%d" enabled="1"/>' % c for c in range(1, 17))
    more = ("<MidiOutputDevices>%s</MidiOutputDevices>" % "".join(
        '<Device identifier="velmarr-virtual-out:%s"/>' % name for name in more_outputs)) if more_outputs else ""
    master = "".join('<Channel number="%d" enabled="%d"/>' % (c, 1 if c == 1 else 0) for c in range(1, 17))
    notice = '<TrayNotice shown="1"/>' if tray_notice_seen else ""
    return ('<?xml version="1.0" encoding="UTF-8"?>\n<VelmarrSettings version="2"><CurrentPreset/>'
            '<CurrentState><VelmarrPreset version="1"><ListeningChannels>%s</ListeningChannels>'
            '<Mappings>%s</Mappings></VelmarrPreset></CurrentState>'
            '<MidiInputDevices><Device identifier="velmarr-virtual-in:In1"/><Device identifier="velmarr-virtual-in:In2"/></MidiInputDevices>'
            '<MidiOutputDevice identifier="velmarr-virtual-out"/>%s<NotePassthrough>%s</NotePassthrough>'
            '<TempoToCc minimumTempo="53" maximumTempo="180"/><SelectToSend enabled="0"/>%s</VelmarrSettings>\n'
            % (channels, mappings, more, master, notice))


def now_ms():
    """The monotonic clock in milliseconds."""
    return time.clock_gettime(time.CLOCK_MONOTONIC) * 1000.0


def die_with_parent():
    """Run in a child before it starts (preexec_fn): the kernel sends it SIGTERM when
    the script that started it ends, even by SIGKILL, so that nothing is left running."""
    ctypes.CDLL(None).prctl(1, signal.SIGTERM)  # PR_SET_PDEATHSIG


def start(app_path, prefix, settings_text, more_outputs=()):
    """Starts Velmarr with settings_text as its settings file, and an empty NAME.out
    (a named virtual output) in the device folder for each name of more_outputs.

    Returns work, midi, data, env, log_path, xvfb and app; the caller waits for the
    window and ends both processes.
    """
    work = tempfile.mkdtemp(prefix=prefix)
    midi = os.path.join(work, "midi")
    data = os.path.join(work, "settings")
    for d in (midi, data, os.path.join(work, "home"), os.path.join(work, "run")):
        os.makedirs(d)
    os.chmod(os.path.join(work, "run"), 0o700)
    with open(os.path.join(data, "app-settings.xml"), "w") as f:
        f.write(settings_text)
    for name in ("In1", "In2"):
        os.mkfifo(os.path.join(midi, name + ".pipe"))
    for name in more_outputs:
        open(os.path.join(midi, name + ".out"), "w").close()

    rfd, wfd = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(wfd), "-screen", "0", "1920x1080x24", "-nolisten", "tcp"],
                            pass_fds=(wfd,), stderr=subprocess.DEVNULL, preexec_fn=die_with_parent)
    os.close(wfd)
    display = ":" + os.read(rfd, 16).decode().strip()
    env = dict(os.environ, DISPLAY=display, HOME=os.path.join(work, "home"),
               XDG_CONFIG_HOME=os.path.join(work, "home", ".config"), XDG_RUNTIME_DIR=os.path.join(work, "run"),
               VELMARR_APP_DATA_DIR=data)
    env.pop("VELMARR_VIRTUAL_MIDI", None)
    app = subprocess.Popen([app_path, "--virtual-midi=" + midi], env=env,
                           stdout=open(os.path.join(work, "app.log"), "w"), stderr=subprocess.STDOUT,
                           preexec_fn=die_with_parent)
    return SimpleNamespace(work=work, midi=midi, data=data, env=env, log_path=os.path.join(midi, "output.log"),
                           xvfb=xvfb, app=app)


def main_window(env):
    """The window id of Velmarr's main window, once it shows (its title may name a preset)."""
    return subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", "^Velmarr( - .*)?$"], env=env,
                          capture_output=True, text=True, timeout=30).stdout.split()[0]


def shown_windows(env):
    """The ids of Velmarr's main window while it is shown (none while it is in the tray)."""
    return subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Velmarr( - .*)?$"], env=env,
                          capture_output=True, text=True, timeout=30).stdout.split()


def hide_in_tray(env, window, attempts=3):
    """Closes the main window with its close button (Velmarr keeps running in the tray)
    and moves the pointer away; true when the window is no longer shown. The window's
    size is read just before each click, since it may be mapped at a first small size
    before it takes its own; a click that was missed is repeated. Start with
    settings_xml(..., tray_notice_seen=True), or the first close shows a notice."""
    for _ in range(attempts):
        time.sleep(0.5)
        geometry = dict(line.split("=") for line in subprocess.run(
            ["xdotool", "getwindowgeometry", "--shell", window], env=env, capture_output=True,
            text=True).stdout.split())
        subprocess.run(["xdotool", "mousemove", "--window", window, str(int(geometry["WIDTH"]) - 14), "16",
                        "click", "1"], env=env, check=True)
        subprocess.run(["xdotool", "mousemove", "5", "5"], env=env)
        deadline = time.time() + 5
        while time.time() < deadline:
            if not shown_windows(env):
                return True
            time.sleep(0.05)
    return False


def write_lines(pipe, lines):
    """Writes the lines of a live virtual input's text format to its pipe in one write."""
    os.write(pipe, ("\n".join(lines) + "\n").encode())


def read_log(log_path):
    """The virtual output's log as (time in ms, message bytes in upper-case hex)."""
    entries = []
    with open(log_path) as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            parts = line.split()
            entries.append((float(parts[0]), " ".join(p.upper() for p in parts[1:])))
    return entries


class OutputLog:
    """The virtual output's log, read as it grows: entries() is every complete line so
    far as (time in ms, message bytes in upper-case hex), each read only once."""

    def __init__(self, log_path):
        self.log_path = log_path
        self.offset = 0
        self.rest = b""
        self.parsed = []

    def entries(self):
        try:
            with open(self.log_path, "rb") as f:
                f.seek(self.offset)
                data = f.read()
        except FileNotFoundError:
            return self.parsed
        self.offset += len(data)
        lines = (self.rest + data).split(b"\n")
        self.rest = lines.pop()
        for line in lines:
            if line.startswith(b"#") or not line.strip():
                continue
            parts = line.decode().split()
            self.parsed.append((float(parts[0]), " ".join(p.upper() for p in parts[1:])))
        return self.parsed
