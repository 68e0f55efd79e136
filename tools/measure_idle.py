#!/usr/bin/env python3
"""What Velmarr costs while it waits on live virtual devices, and how fast it
notices them come and go.

    tools/measure_idle.py build/Velmarr_artefacts/Release/Velmarr [--seconds 20] [--many 1000]

Starts the real program as tools/measure_load.py does (private X server, private
settings folder, live virtual inputs In1.pipe and In2.pipe and the virtual output
chosen, the folder watched), with a third chosen input, Late, that is not there yet.

1. Shown and idle, then hidden in the tray (the window's close button): CPU time
   of one core (user + system) and wake-ups a second (context switches of all the
   process's threads), each over --seconds, after the window settled.
2. Hot-plug: Late.pipe made ten times; how long until Velmarr holds it open for
   reading, and removed again; how long until its reader let go of it (seen in
   /proc/PID/fd, without opening the pipe).
3. With --many N: a second start with N live inputs (none chosen, so all are
   opened): the idle cost hidden, then all N pipes removed at once: how long until
   every reader let go, and how long SIGTERM then takes.
Print the machine's load (uptime) beside the figures: the machine is shared.
"""
import argparse
import os
import signal
import subprocess
import time

import live_velmarr


def context_switches(pid):
    total = 0
    for task in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/status" % (pid, task)) as f:
                for line in f:
                    if "ctxt_switches:" in line:
                        total += int(line.split()[1])
        except OSError:
            pass
    return total


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def idle_cost(pid, seconds):
    c0, t0, n0 = context_switches(pid), cpu_seconds(pid), time.monotonic()
    time.sleep(seconds)
    c1, t1, n1 = context_switches(pid), cpu_seconds(pid), time.monotonic()
    return 100.0 * (t1 - t0) / (n1 - n0), (c1 - c0) / (n1 - n0)


def inode(path):
    return os.stat(path).st_ino


def open_inodes(pid):
    """The inodes of the named pipes the process holds open. (Opening a pipe to see
    whether it has a reader would make the reader see a writer leave, and open again.)"""
    found = set()
    folder = "/proc/%d/fd" % pid
    for fd in os.listdir(folder):
        try:
            info = os.stat(os.path.join(folder, fd))
        except OSError:
            continue
        if (info.st_mode & 0o170000) == 0o010000:
            found.add(info.st_ino)
    return found


def wait_for(condition, seconds):
    start = time.monotonic()
    while not condition():
        if time.monotonic() - start > seconds:
            return None
        time.sleep(0.001)
    return (time.monotonic() - start) * 1000.0


def load():
    return open("/proc/loadavg").read().split()[0]


def with_tray_notice_seen(settings_text, inputs):
    devices = "".join('<Device identifier="velmarr-virtual-in:%s"/>' % name for name in inputs)
    settings_text = settings_text.replace(
        '<Device identifier="velmarr-virtual-in:In1"/><Device identifier="velmarr-virtual-in:In2"/>', devices)
    return settings_text.replace("</VelmarrSettings>", '<TrayNotice shown="1"/></VelmarrSettings>')


def hide(env, window):
    geometry = dict(line.split("=") for line in subprocess.run(
        ["xdotool", "getwindowgeometry", "--shell", window], env=env, capture_output=True, text=True).stdout.split())
    subprocess.run(["xdotool", "mousemove", "--window", window, str(int(geometry["WIDTH"]) - 14), "16", "click", "1"],
                   env=env, check=True)
    time.sleep(0.5)
    subprocess.run(["xdotool", "mousemove", "5", "5"], env=env)


def stop(live):
    start = time.monotonic()
    live.app.send_signal(signal.SIGTERM)
    try:
        status = live.app.wait(timeout=60)
    except subprocess.TimeoutExpired:
        live.app.kill()
        status = "killed after 60 s"
    took = (time.monotonic() - start) * 1000.0
    live.xvfb.terminate()
    return status, took


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("app")
    ap.add_argument("--seconds", type=float, default=20.0)
    ap.add_argument("--many", type=int, default=0)
    args = ap.parse_args()

    settings = with_tray_notice_seen(live_velmarr.settings_xml({}), ["In1", "In2", "Late"])
    live = live_velmarr.start(args.app, "velmarr-idle-", settings)
    try:
        window = live_velmarr.main_window(live.env)
        subprocess.run(["xdotool", "mousemove", "5", "5"], env=live.env)
        time.sleep(4)  # the window settles (its backing image goes 3 s after the last paint)
        pid = live.app.pid

        cpu, wakeups = idle_cost(pid, args.seconds)
        print("shown and idle: %.2f %% of a core, %.0f wake-ups a second (load %s)" % (cpu, wakeups, load()))

        hide(live.env, window)
        time.sleep(4)
        cpu, wakeups = idle_cost(pid, args.seconds)
        print("hidden in the tray: %.2f %% of a core, %.0f wake-ups a second (load %s)" % (cpu, wakeups, load()))

        late = os.path.join(live.midi, "Late.pipe")
        plugged, pulled = [], []
        for _ in range(10):
            os.mkfifo(late)
            late_inode = inode(late)
            plugged.append(wait_for(lambda: late_inode in open_inodes(pid), 5))
            time.sleep(0.2)
            os.unlink(late)
            pulled.append(wait_for(lambda: late_inode not in open_inodes(pid), 5))
            time.sleep(0.2)
        print("hot-plug: read %s ms after the pipe appeared, let go %s ms after it went" % (
            "/".join("-" if v is None else "%.0f" % v for v in plugged),
            "/".join("-" if v is None else "%.0f" % v for v in pulled)))
    finally:
        status, took = stop(live)
        print("SIGTERM: status %s after %.0f ms" % (status, took))

    if args.many:
        settings = live_velmarr.settings_xml({}).replace(
            '<MidiInputDevices><Device identifier="velmarr-virtual-in:In1"/>'
            '<Device identifier="velmarr-virtual-in:In2"/></MidiInputDevices>', "")
        settings = settings.replace("</VelmarrSettings>", '<TrayNotice shown="1"/></VelmarrSettings>')
        live = live_velmarr.start(args.app, "velmarr-idle-many-", settings)
        try:
            paths = [os.path.join(live.midi, "Many%04d.pipe" % i) for i in range(args.many)]
            for path in paths:
                os.mkfifo(path)
            inodes = set(inode(path) for path in paths)
            window = live_velmarr.main_window(live.env)
            opened = wait_for(lambda: inodes <= open_inodes(live.app.pid), 60)
            print("%d more live inputs: all open %s ms after the window showed" % (
                args.many, "-" if opened is None else "%.0f" % opened))
            hide(live.env, window)
            time.sleep(4)
            cpu, wakeups = idle_cost(live.app.pid, args.seconds)
            print("%d live inputs, hidden: %.2f %% of a core, %.0f wake-ups a second (load %s)" % (
                args.many + 2, cpu, wakeups, load()))
            start = time.monotonic()
            for path in paths:
                os.unlink(path)
            gone = wait_for(lambda: not (inodes & open_inodes(live.app.pid)), 120)
            print("all %d pulled out at once: every reader let go after %s ms" % (
                args.many, "more than 120000" if gone is None else "%.0f" % ((time.monotonic() - start) * 1000.0)))
        finally:
            status, took = stop(live)
            print("SIGTERM after that: status %s after %.0f ms" % (status, took))


if __name__ == "__main__":
    main()
