"""Starts the real Velmarr program for the measuring scripts in this folder.

A private X server, a private home, runtime and settings folder, two live virtual
inputs (In1.pipe and In2.pipe) and the virtual output, all in one new work folder.
"""
import os
import subprocess
import tempfile
from types import SimpleNamespace


def start(app_path, prefix, settings_xml):
    """Starts Velmarr with the settings file that settings_xml (the settings folder) returns.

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
        f.write(settings_xml(data))
    for name in ("In1", "In2"):
        os.mkfifo(os.path.join(midi, name + ".pipe"))

    rfd, wfd = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(wfd), "-screen", "0", "1920x1080x24", "-nolisten", "tcp"],
                            pass_fds=(wfd,), stderr=subprocess.DEVNULL)
    os.close(wfd)
    display = ":" + os.read(rfd, 16).decode().strip()
    env = dict(os.environ, DISPLAY=display, HOME=os.path.join(work, "home"),
               XDG_CONFIG_HOME=os.path.join(work, "home", ".config"), XDG_RUNTIME_DIR=os.path.join(work, "run"),
               VELMARR_APP_DATA_DIR=data)
    env.pop("VELMARR_VIRTUAL_MIDI", None)
    app = subprocess.Popen([app_path, "--virtual-midi=" + midi], env=env,
                           stdout=open(os.path.join(work, "app.log"), "w"), stderr=subprocess.STDOUT)
    return SimpleNamespace(work=work, midi=midi, data=data, env=env, log_path=os.path.join(midi, "output.log"),
                           xvfb=xvfb, app=app)


def main_window(env):
    """The window id of Velmarr's main window, once it shows (its title may name a preset)."""
    return subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", "^Velmarr( - .*)?$"], env=env,
                          capture_output=True, text=True, timeout=30).stdout.split()[0]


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
