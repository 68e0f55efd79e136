#!/usr/bin/env python3
"""Response-mode figures through the whole Velmarr program.

    tools/measure_response.py build/Velmarr_artefacts/Release/Velmarr [--hits 200]

Starts the real program as tools/measure_load.py does (private X server, private
settings folder, two live virtual inputs In1.pipe and In2.pipe, the virtual
output, Master Keyboard channel 1) with four rows:

    row 1  Note 36 on channel 10 -> CC 20 = 20, channel 1     At once
    row 2  Note 38 on channel 10 -> CC 21 = 21, channel 1     After the stroke
    row 3  Note 40 on channel 10 -> CC 22 = 22, channel 1     At once
    row 4  CC 11 on channel 2    -> CC 11 (input value), ch 3  Follow
    row 5  Note 41 on channel 10 -> Note 72, channel 4         At once, While held

Every pad note and every CC 11 is also copied to channel 1 at once by the MIDI
thread (Master Keyboard), so each translated message is timed against its own
input's pass-through copy in the output log: both times are on the program's
clock, and the difference is what the translation adds.

1. At once: pad 36 hit every 60 ms (released 30 ms later): translation minus copy.
2. After the stroke: the same with pad 38 (the stroke window, unchanged).
3. Two pads together: pads 36 and 40 in one write; both must be translated.
4. Follow sweeps: 128 values in 0.5 s (one every 3.9 ms), up and down in turn
   (a sweep whose input stalled for 15 ms is reported, not counted):
   outputs while the control moves, the last value exact, its delay after its copy.
5. Follow flood: CC 11 at 10,000 messages a second for 5 s, while pad 36 is hit
   every 50 ms on the other input: the pads' translation minus copy is how far the
   message thread lags behind (its backlog); the flood's last value must come out.
6. While held: pad 41 held 30 ms (less than the automatic 100 ms) and 150 ms (more),
   in turn: each release's Note Off minus the release's own copy (goal: p99 at most
   2 ms), and exactly one Note Off per Note On.
"""
import argparse
import os
import threading
import time

import live_velmarr

ROWS = {
    0: '<Mapping row="0" response="immediate"><Input type="Note" value="36" channel="10"/>'
       '<Output type="CC" value="20" channel="1" valueMode="Fixed"/></Mapping>',
    1: '<Mapping row="1"><Input type="Note" value="38" channel="10"/>'
       '<Output type="CC" value="21" channel="1" valueMode="Fixed"/></Mapping>',
    2: '<Mapping row="2" response="immediate"><Input type="Note" value="40" channel="10"/>'
       '<Output type="CC" value="22" channel="1" valueMode="Fixed"/></Mapping>',
    3: '<Mapping row="3" response="follow"><Input type="CC" value="11" channel="2"/>'
       '<Output type="CC" value="11" channel="3" valueMode="InputValue"/></Mapping>',
    4: '<Mapping row="4" response="immediate"><Input type="Note" value="41" channel="10"/>'
       '<Output type="Note" value="72" channel="4" valueMode="Fixed" noteLength="held"/></Mapping>',
}


now_ms = live_velmarr.now_ms


def wait_until(t):
    while now_ms() < t:
        pass


def percentile(values, p):
    s = sorted(values)
    if not s:
        return float("nan")
    return s[min(len(s) - 1, max(0, int(round(p / 100.0 * (len(s) - 1)))))]


def delays(copies, outputs):
    """Each output's time after the latest copy logged before it."""
    result, i = [], 0
    for o in outputs:
        while i + 1 < len(copies) and copies[i + 1] <= o:
            i += 1
        if copies and copies[i] <= o:
            result.append(o - copies[i])
    return result


def summary(values):
    return "p50 %.3f  p99 %.3f  min %.3f  max %.3f ms (%d)" % (
        percentile(values, 50), percentile(values, 99), min(values), max(values), len(values))


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("app")
    ap.add_argument("--hits", type=int, default=200)
    ap.add_argument("--sweeps", type=int, default=10)
    ap.add_argument("--flood-seconds", type=float, default=5.0)
    ap.add_argument("--flood-rate", type=int, default=10000)
    args = ap.parse_args()

    live = live_velmarr.start(args.app, "velmarr-response-", live_velmarr.settings_xml(ROWS))
    work, midi, data, env, log_path, xvfb, app = (live.work, live.midi, live.data, live.env, live.log_path, live.xvfb,
                                                  live.app)
    failures = []
    try:
        live_velmarr.main_window(env)
        pipes = [os.open(os.path.join(midi, n + ".pipe"), os.O_WRONLY) for n in ("In1", "In2")]
        deadline = time.time() + 10
        while not os.path.exists(log_path) and time.time() < deadline:
            time.sleep(0.01)
        time.sleep(0.5)
        print("load average before: %s" % " ".join(open("/proc/loadavg").read().split()[:3]))

        write = live_velmarr.write_lines

        def read_log():
            return live_velmarr.read_log(log_path)

        def settle(seconds=0.5):
            time.sleep(seconds)
            return len(read_log())

        def pads(note, output, hits):
            """Hits a pad; returns translation minus copy for each hit."""
            start = settle()
            for _ in range(hits):
                write(pipes[1], ["99 %02X 64" % note])
                time.sleep(0.030)
                write(pipes[1], ["89 %02X 00" % note])
                time.sleep(0.030)
            time.sleep(0.3)
            entries = read_log()[start:]
            copies = [t for t, m in entries if m == "90 %02X 64" % note]
            outputs = [t for t, m in entries if m == output]
            if len(outputs) != hits:
                print("  pad %d: %d copies, %d translations of %d hits" % (note, len(copies), len(outputs), hits))
            return delays(copies, outputs), len(outputs)

        # --- 1. and 2. ------------------------------------------------------------
        at_once, translated = pads(0x24, "B0 14 14", args.hits)
        print("At once, translation minus the pad's copy: " + summary(at_once))
        if translated != args.hits:
            failures.append("At once lost hits")
        # Under load two hits can fall into one stroke window and give one translation,
        # as they always could: only sending early would be a fault.
        after, _ = pads(0x26, "B0 15 15", args.hits)
        print("After the stroke, translation minus the pad's copy: " + summary(after))
        if min(after) < 20.0:
            failures.append("After the stroke translated before 20 ms")

        # --- 3. two pads together -----------------------------------------------------
        start = settle()
        pairs = 50
        for _ in range(pairs):
            write(pipes[1], ["99 24 64", "99 28 64"])
            time.sleep(0.030)
            write(pipes[1], ["89 24 00", "89 28 00"])
            time.sleep(0.030)
        time.sleep(0.5)
        entries = read_log()[start:]
        both = (sum(1 for _, m in entries if m == "B0 14 14"), sum(1 for _, m in entries if m == "B0 16 16"))
        print("two pads together, %d pairs: %d and %d translated" % (pairs, both[0], both[1]))
        if both != (pairs, pairs):
            failures.append("two pads together lost hits")

        # --- 4. Follow sweeps ---------------------------------------------------------
        counts, last_delays, stalled = [], [], [0]
        for sweep in range(args.sweeps):
            values = list(range(128)) if sweep % 2 == 0 else list(range(127, -1, -1))
            start = settle(0.3)
            t0 = now_ms()
            for i, v in enumerate(values):
                wait_until(t0 + i * 500.0 / 128)
                write(pipes[0], ["B1 0B %02X" % v])
            time.sleep(0.2)
            entries = read_log()[start:]
            outputs = [(t, m) for t, m in entries if m.startswith("B2 0B ")]
            copies = [(t, m) for t, m in entries if m.startswith("B0 0B ")]
            last = "%02X" % values[-1]
            if not outputs or outputs[-1][1] != "B2 0B " + last:
                failures.append("sweep %d did not end on its last value" % sweep)
            # The outputs sent while the control moved: before its last value's copy.
            last_copy = [t for t, m in copies if m == "B0 0B " + last][-1]
            last_delays.append(outputs[-1][0] - last_copy)
            # A sweep whose input stalled for 15 ms or more (this script or the input's
            # thread waited for a core) is not a steady sweep: its count says nothing
            # about Velmarr.
            gaps = [b[0] - a[0] for a, b in zip(copies, copies[1:])]
            if len(copies) == 128 and max(gaps) < 15.0:
                counts.append(sum(1 for t, _ in outputs if t < last_copy))
            else:
                stalled[0] += 1
        print("Follow, 0.5 s sweeps of 128 values: outputs while moving min %s  max %s (%d steady sweeps; %d whose "
              "input stalled not counted); last value exact in %d of %d; last value after its copy: %s"
              % (min(counts) if counts else "-", max(counts) if counts else "-", len(counts), stalled[0],
                 args.sweeps - sum(1 for f in failures if f.startswith("sweep")), args.sweeps, summary(last_delays)))
        if counts and min(counts) < 50:
            failures.append("a steady sweep gave fewer than 50 outputs")

        # --- 5. Follow flood with pads on the other input ------------------------------------
        start = settle()
        stop = threading.Event()
        written = [0]
        last_value = [0]

        def flood():
            tick = 10.0
            per_tick = max(1, int(args.flood_rate * tick / 1000))
            k = 0
            begin = now_ms()
            ticks = 0
            while not stop.is_set():
                lines = []
                for _ in range(per_tick):
                    lines.append("B1 0B %02X" % (k % 128))
                    last_value[0] = k % 128
                    k += 1
                write(pipes[0], lines)
                written[0] += len(lines)
                ticks += 1
                wait = begin + ticks * tick - now_ms()
                if wait > 0:
                    time.sleep(wait / 1000.0)

        flooder = threading.Thread(target=flood, daemon=True)
        flood_began = time.time()
        flooder.start()
        probes = 0
        while time.time() - flood_began < args.flood_seconds:
            write(pipes[1], ["99 24 64"])
            time.sleep(0.025)
            write(pipes[1], ["89 24 00"])
            time.sleep(0.025)
            probes += 1
        stop.set()
        flooder.join()
        flood_seconds = time.time() - flood_began
        time.sleep(1.0)
        entries = read_log()[start:]
        copies = [t for t, m in entries if m == "90 24 64"]
        outputs = [t for t, m in entries if m == "B0 14 14"]
        lag = delays(copies, outputs)
        follow_out = [(t, m) for t, m in entries if m.startswith("B2 0B ")]
        last = "%02X" % last_value[0]
        last_copy = [t for t, m in entries if m == "B0 0B " + last][-1]
        span = (follow_out[-1][0] - follow_out[0][0]) / 1000.0 if len(follow_out) > 1 else float("nan")
        print("Follow flood: %d messages in %.1f s (%.0f/s); %d Follow outputs (%.0f/s); last value exact: %s, "
              "%.3f ms after its copy" % (written[0], flood_seconds, written[0] / flood_seconds, len(follow_out),
                                          len(follow_out) / span, follow_out[-1][1] == "B2 0B " + last,
                                          follow_out[-1][0] - last_copy))
        print("  pads on the other input meanwhile (the message thread's lag): %d of %d translated; %s"
              % (len(outputs), probes, summary(lag)))
        if follow_out[-1][1] != "B2 0B " + last:
            failures.append("the flood's last value did not come out")
        if len(outputs) != probes or max(lag) >= 50.0:
            failures.append("message thread lagged 50 ms or more, or lost a pad, during the flood")
        # --- 6. While held ---------------------------------------------------------------------
        start = settle()
        for hit in range(args.hits):
            write(pipes[1], ["99 29 64"])
            time.sleep(0.030 if hit % 2 == 0 else 0.150)
            write(pipes[1], ["89 29 00"])
            time.sleep(0.030)
        time.sleep(0.5)
        entries = read_log()[start:]
        release_copies = [t for t, m in entries if m == "80 29 00"]
        note_ons = [t for t, m in entries if m == "93 48 64"]
        note_offs = [t for t, m in entries if m == "83 48 00"]
        held = delays(release_copies, note_offs)
        print("While held, %d hits (30 and 150 ms): %d Note Ons, %d Note Offs; Note Off minus the release's copy: %s"
              % (args.hits, len(note_ons), len(note_offs), summary(held)))
        if len(note_ons) != args.hits or len(note_offs) != args.hits:
            failures.append("While held: not one Note Off per Note On")
        if percentile(held, 99) > 2.0:
            failures.append("While held: p99 of the release's Note Off above 2 ms")

        print("load average after: %s" % " ".join(open("/proc/loadavg").read().split()[:3]))

        app.terminate()
        app.wait(timeout=20)
        print("exit status %d" % app.returncode)
    finally:
        if app.poll() is None:
            app.kill()
        xvfb.terminate()
    print("work folder (output log, app log): " + work)
    print("FAILED: " + "; ".join(failures) if failures else "all goals met")
    return 1 if failures else 0


if __name__ == "__main__":
    raise SystemExit(main())
