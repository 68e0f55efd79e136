#!/usr/bin/env python3
"""Latency and load figures through the whole Velmarr program.

    tools/measure_load.py build/Velmarr_artefacts/Release/Velmarr [--soak-seconds 60] [--second-output]

Starts the real program on a private X server with a private settings folder and
two live virtual inputs (In1.pipe, In2.pipe; see docs/virtual-midi.md), the
virtual output chosen, Master Keyboard channel 1 and one mapping row (Note 36 on
channel 10 -> Control Change 20 = 20 on channel 1). Then:

1. Pass-through: Note Ons on channel 1, one every 5 ms; each comes back in
   output.log as its Master Keyboard copy.
2. Translation: the mapped pad note, one every 60 ms; it is passed through at
   once (the MIDI thread copies every note) and translated after the collection
   window.
3. Soak: mixed notes, controllers, pressure, pitch bend, clock and SysEx from
   both inputs at the given total rate; every pass-through copy is counted,
   resident memory is sampled each second, and every 5 s a click on a table row
   (sent through XTest) is timed from the moment the X server has it until the
   row shows selected on the screen.

With --second-output a named virtual output (Second.out) is chosen after the
virtual output, so that everything goes to two outputs; the figures are still
taken from output.log, and the end compares how many messages each received.

Times. The output log's times are the program's high-resolution clock (the
system's monotonic clock) counted from an origin the program does not publish.
This script writes each message at a monotonic time W and finds it logged at L;
L - W is the latency less an unknown constant. The constant is removed with the
fastest pass-through message of phase 1, so the figures are "latency above the
fastest write-to-send"; that fastest path (pipe read, byte assembly, pass-through,
log) takes some tens of microseconds and is measured in-process by the
velmarr_benchmarks target (BM_EndToEndVirtualDevices).
"""
import argparse
import ctypes
import os
import subprocess
import sys
import threading
import time

import live_velmarr

# The pad row that the translation figures play.
ROWS = {0: '<Mapping row="0"><Input type="Note" value="36" channel="10"/>'
           '<Output type="CC" value="20" channel="1" valueMode="Fixed"/></Mapping>'}

now_ms = live_velmarr.now_ms


def percentile(values, p):
    s = sorted(values)
    if not s:
        return float("nan")
    k = min(len(s) - 1, max(0, int(round(p / 100.0 * (len(s) - 1)))))
    return s[k]


class Screen:
    """Reads single screen pixels through Xlib, fast enough to time a repaint."""

    class XImage(ctypes.Structure):
        _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                    ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_ubyte))]

    def __init__(self, display):
        self.x = ctypes.cdll.LoadLibrary("libX11.so.6")
        self.x.XOpenDisplay.restype = ctypes.c_void_p
        self.x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x.XGetImage.restype = ctypes.POINTER(Screen.XImage)
        self.x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                     ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        self.x.XDestroyImage = None
        self.x.XFree.argtypes = [ctypes.c_void_p]
        self.d = self.x.XOpenDisplay(display.encode())
        if not self.d:
            raise RuntimeError("cannot open display " + display)
        self.root = self.x.XDefaultRootWindow(self.d)
        self.xtst = ctypes.cdll.LoadLibrary("libXtst.so.6")
        self.xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_ulong]
        self.xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self.x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]

    def click(self, x, y):
        """Moves the pointer to x, y and clicks the left button through XTest;
        returns once the X server has the events."""
        self.xtst.XTestFakeMotionEvent(self.d, -1, x, y, 0)
        self.xtst.XTestFakeButtonEvent(self.d, 1, True, 0)
        self.xtst.XTestFakeButtonEvent(self.d, 1, False, 0)
        self.x.XSync(self.d, False)

    def pixel(self, x, y):
        image = self.x.XGetImage(self.d, self.root, x, y, 1, 1, 0xFFFFFFFF, 2)  # ZPixmap
        b, g, r = image.contents.data[0], image.contents.data[1], image.contents.data[2]
        self.x.XFree(image.contents.data)
        self.x.XFree(image)
        return r, g, b


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("app")
    ap.add_argument("--soak-seconds", type=float, default=60.0)
    ap.add_argument("--rate", type=int, default=10000, help="messages per second, both inputs together")
    ap.add_argument("--passthrough-messages", type=int, default=2000)
    ap.add_argument("--translations", type=int, default=200)
    ap.add_argument("--second-output", action="store_true",
                    help="choose a second output (Second.out) too: everything is also sent there")
    args = ap.parse_args()

    more = ("Second",) if args.second_output else ()
    live = live_velmarr.start(args.app, "velmarr-load-", live_velmarr.settings_xml(ROWS, more), more)
    work, midi, data, env, log_path, xvfb, app = (live.work, live.midi, live.data, live.env, live.log_path, live.xvfb,
                                                  live.app)
    try:
        window = live_velmarr.main_window(env)
        geometry = dict(line.split("=") for line in subprocess.run(
            ["xdotool", "getwindowgeometry", "--shell", window], env=env, capture_output=True, text=True).stdout.split())
        wx, wy, ww, wh = (int(geometry[k]) for k in ("X", "Y", "WIDTH", "HEIGHT"))
        s = min((wh - 32) / 834.0, ww / 1253.0)
        ox, oy = (ww - s * 1253) / 2, (wh - 32 - s * 834) / 2

        def to_screen(x, y):
            return int(wx + ox + s * x + 0.5), int(wy + 32 + oy + s * y + 0.5)

        pipes = [os.open(os.path.join(midi, n + ".pipe"), os.O_WRONLY) for n in ("In1", "In2")]
        deadline = time.time() + 10
        while not os.path.exists(log_path) and time.time() < deadline:
            time.sleep(0.01)
        time.sleep(0.5)

        write = live_velmarr.write_lines

        def read_log():
            return live_velmarr.read_log(log_path)

        def wait_log_count(predicate, count, seconds=10):
            end = time.time() + seconds
            while time.time() < end:
                if sum(1 for e in read_log() if predicate(e)) >= count:
                    return True
                time.sleep(0.05)
            return False

        # --- 1. pass-through ------------------------------------------------------
        n = args.passthrough_messages
        sent = []
        for i in range(n):
            message = "90 %02X %02X" % (i % 128, 1 + (i // 128) % 127)
            t = now_ms()
            write(pipes[0], [message])
            sent.append((t, message))
            while now_ms() < t + 5:
                pass
        wait_log_count(lambda e: e[1].startswith("90 "), n)
        logged = {}
        for t, m in read_log():
            if m.startswith("90 ") and m not in logged:
                logged[m] = t
        deltas = [logged[m] - w for w, m in sent if m in logged]
        origin = min(deltas)
        passthrough = [d - origin for d in deltas]
        print("pass-through: %d of %d copies; latency above the fastest, ms: p50 %.3f  p99 %.3f  max %.3f"
              % (len(passthrough), n, percentile(passthrough, 50), percentile(passthrough, 99), max(passthrough)))

        # --- 2. translation -------------------------------------------------------
        before = len(read_log())
        times = []
        for i in range(args.translations):
            t = now_ms()
            write(pipes[1], ["99 24 64"])
            times.append(t)
            time.sleep(0.030)
            write(pipes[1], ["89 24 00"])
            time.sleep(0.030)
        wait_log_count(lambda e: e[1] == "B0 14 14", args.translations)
        entries = read_log()[before:]
        copies = [t for t, m in entries if m == "90 24 64"]
        outputs = [t for t, m in entries if m == "B0 14 14"]
        pairs = list(zip(times, copies, outputs))
        translation = [o - w - origin for w, c, o in pairs]
        after_copy = [o - c for w, c, o in pairs]
        print("translation: %d of %d sent; arrival to send, ms: p50 %.3f  p99 %.3f  max %.3f "
              "(after the same note's pass-through copy: p50 %.3f  p99 %.3f)"
              % (len(outputs), args.translations, percentile(translation, 50), percentile(translation, 99),
                 max(translation), percentile(after_copy, 50), percentile(after_copy, 99)))

        # --- 3. soak ----------------------------------------------------------------
        soak_start_log = read_log()[-1][0] if read_log() else 0.0
        per_input = args.rate // 2
        tick_ms = 10.0
        per_tick = max(1, int(per_input * tick_ms / 1000))
        # One cycle of ten: what each message becomes on the output (its channel-1
        # copy), or None when it is not passed through.
        cycle = [("90 %02X 50", "90 %02X 50"), ("80 %02X 00", "80 %02X 00"), ("B1 07 %02X", None),
                 ("B0 01 %02X", "B0 01 %02X"), ("F8", None), ("E0 00 %02X", "E0 00 %02X"),
                 ("F0 7D 01 02 03 F7", None), ("D0 %02X", "D0 %02X"), ("92 %02X 40", "90 %02X 40"),
                 ("82 %02X 00", "80 %02X 00")]
        written = [0, 0]
        stop = threading.Event()
        threads = []
        expected_tables = [{}, {}]

        def writer_with_table(index):
            table = expected_tables[index]
            k = 0
            start = now_ms()
            ticks = 0
            while not stop.is_set():
                lines = []
                for _ in range(per_tick):
                    src, copy = cycle[k % 10]
                    v = 40 + (k // 10) % 60
                    lines.append(src % v if "%" in src else src)
                    if copy is not None:
                        c = copy % v if "%" in copy else copy
                        table[c] = table.get(c, 0) + 1
                    k += 1
                write(pipes[index], lines)
                written[index] += len(lines)
                ticks += 1
                wait = start + ticks * tick_ms - now_ms()
                if wait > 0:
                    time.sleep(wait / 1000.0)

        rss = []

        def rss_kb():
            with open("/proc/%d/status" % app.pid) as f:
                for line in f:
                    if line.startswith("VmRSS:"):
                        return int(line.split()[1])
            return 0

        screen = Screen(env["DISPLAY"])
        clicks = []
        soak_began = time.time()
        for i in (0, 1):
            threads.append(threading.Thread(target=writer_with_table, args=(i,), daemon=True))
            threads[-1].start()
        next_click = soak_began + 2.5
        row = 3
        while time.time() - soak_began < args.soak_seconds:
            rss.append((time.time() - soak_began, rss_kb()))
            end_of_second = time.time() + 1.0
            while time.time() < end_of_second:
                if time.time() >= next_click:
                    row = 5 if row == 3 else 3
                    x, y = to_screen(24, 170 + 30 * (row - 1) + 15)
                    screen.click(x, y)
                    t0 = time.perf_counter()
                    handled = None
                    while time.perf_counter() - t0 < 2.0:
                        r, g, b = screen.pixel(x, y)
                        if g > r + 12:
                            handled = (time.perf_counter() - t0) * 1000.0
                            break
                    clicks.append(handled)
                    next_click += 5.0
                time.sleep(0.01)
        stop.set()
        for t in threads:
            t.join()
        soak_seconds = time.time() - soak_began
        rss.append((soak_seconds, rss_kb()))
        time.sleep(1.0)

        app.terminate()
        app.wait(timeout=20)
        status = app.returncode

        expected_total = {}
        for table in expected_tables:
            for k, v in table.items():
                expected_total[k] = expected_total.get(k, 0) + v
        counts = {}
        for t, m in read_log():
            if t > soak_start_log and m in expected_total:
                counts[m] = counts.get(m, 0) + 1
        lost = sum(max(0, v - counts.get(k, 0)) for k, v in expected_total.items())
        extra = sum(max(0, counts.get(k, 0) - v) for k, v in expected_total.items())
        after10 = [kb for t, kb in rss if t >= 10.0]
        growth = (max(after10) - after10[0]) / 1024.0 if after10 else float("nan")
        total_written = sum(written)
        print("soak: %.1f s, %d messages written (%.0f per second, two inputs), %d pass-through copies expected, "
              "%d missing, %d extra; exit status %d" % (soak_seconds, total_written, total_written / soak_seconds,
                                                       sum(expected_total.values()), lost, extra, status))
        print("resident memory: %.1f MB at 10 s, %.1f MB at the end, largest growth after 10 s %.2f MB"
              % (after10[0] / 1024.0 if after10 else 0, rss[-1][1] / 1024.0, growth))
        answered = [c for c in clicks if c is not None]
        print("clicks: %d, answered %d, slowest %.1f ms, all: %s"
              % (len(clicks), len(answered), max(answered) if answered else float("nan"),
                 " ".join("%.0f" % c if c is not None else "none" for c in clicks)))
        if more:
            first, second = read_log(), live_velmarr.read_log(os.path.join(midi, "Second.out"))
            print("second output: %d messages, first output %d (they should be equal)" % (len(second), len(first)))
    finally:
        if app.poll() is None:
            app.kill()
        xvfb.terminate()
    print("work folder (output log, app log): " + work)


if __name__ == "__main__":
    main()
