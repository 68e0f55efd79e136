#!/usr/bin/env python3
"""Response-mode figures through the whole Velmarr program.

    tools/measure_response.py build/Velmarr_artefacts/Release/Velmarr [--hits 200]
    tools/measure_response.py build/Velmarr_artefacts/Release/Velmarr --load all [--hits 500]

Starts the real program as tools/measure_load.py does (private X server, private
settings folder, two live virtual inputs In1.pipe and In2.pipe, the virtual
output, Master Keyboard channel 1) with five rows:

    row 1  Note 36 on channel 10 -> CC 20 = 20, channel 1     At once
    row 2  Note 38 on channel 10 -> CC 21 = 21, channel 1     After the stroke
    row 3  Note 40 on channel 10 -> CC 22 = 22, channel 1     At once
    row 4  CC 11 on channel 2    -> CC 11 (input value), ch 3  Follow
    row 5  Note 41 on channel 10 -> Note 72, channel 4         At once, While held

Every pad note and every CC 11 is also copied to channel 1 at once by the MIDI
thread (Master Keyboard), so each translated message is timed against its own
input's pass-through copy in the output log: both times are on the program's
clock, and the difference is what the translation adds. When there are as many
translations as copies, the n-th translation is timed against the n-th copy (one
sent before its copy counts as negative); otherwise against the latest copy before it.

1. At once: pad 36 hit every 60 ms (released 30 ms later): translation minus copy.
2. After the stroke: the same with pad 38 (the stroke window, unchanged).
3. Two pads together: pads 36 and 40 in one write; both must be translated.
4. Follow sweeps: 128 values in 0.5 s (one every 3.9 ms), up and down in turn:
   outputs while the control moves (goal: at least 50), the last value exact, its
   delay after its copy. A sweep whose input stalled for 15 ms (two copies that far
   apart: this script or the input's thread waited for a core) is not steady: its
   count is shown among all sweeps' but not held to the goal.
5. Follow flood: CC 11 at 10,000 messages a second for 5 s, while pad 36 is hit
   every 50 ms on the other input: the pads' translation minus copy is how far the
   message thread lags behind (its backlog); the flood's last value must come out.
6. While held: pad 41 held 30 ms (less than the automatic 100 ms) and 150 ms (more),
   in turn: each release's Note Off minus the release's own copy (goal: p99 at most
   2 ms), and exactly one Note Off per Note On.

With --load, sections 1 to 6 are left out and At once is measured under load
instead, once per condition, each on a fresh start of the program:

    idle           the window in the tray and nothing else started (the load
                   average before says how quiet the machine was);
    busy           the window in the tray and two CPU-bound processes (busy loops
                   started and stopped by this script, one per core) for the whole run;
    window         the window shown while a Follow row fed from In1 streams a fader
                   (CC 1 on channel 2, --stream-rate values a second, up and down) for
                   the whole run, so that Incoming messages repaints all the time;
    all            idle, busy and window in turn;
    busy+window    conditions joined with "+" apply together; a comma separates runs
                   ("idle,busy+window").

Every row of these runs has learned its messages, so the window shows the current
row's messages (the row that last matched: the pad's or the fader's in turn, the
fader's value changing), and under "window" a picture of the screen is saved in the
work folder (window.png). The rows (the pad and CC 1 are copied to channel 1 too):

    row 1  Note 36 on channel 10 -> CC 20 = 20, channel 1     At once
    row 2  CC 11 on channel 2    -> CC 11 (input value), ch 3  Follow (the sweeps)
    row 3  CC 1 on channel 2     -> CC 1 (input value), ch 3   Follow (the fader stream)

In each condition: pad 36 hit --hits times on In2 as in section 1 (translation
minus the pad's copy: p50, p99, max; goal p99 at most 0.5 ms and max at most 2 ms),
then --sweeps Follow sweeps on In2 as in section 4 (goal: at least 50 outputs while
the control moves in each steady sweep, the last value exact). Printed beside them:
the load average before, the program's CPU time (% of one core) while it was
measured, the cores the busy loops got, the stream's rate and its row's outputs a
second; at the end, one table of all conditions. The busy loops, the stream, the
program and its X server end with the script, however it ends (the kernel sends them
SIGTERM should the script be killed). All three conditions take about 2.5 minutes.
"""
import argparse
import os
import signal
import subprocess
import sys
import threading
import time
from types import SimpleNamespace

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


def learned(row, response, kind, value, channel, data, output):
    """A "Mapping" element whose stroke is the one message its input names."""
    return ('<Mapping row="%d" response="%s"><Input type="%s" value="%d" channel="%d"/>'
            '<Stroke><Message type="%s" value="%d" channel="%d" dataValue="%d" hasDataValue="1"/></Stroke>%s'
            '</Mapping>' % (row, response, kind, value, channel, kind, value, channel, data, output))


LOAD_ROWS = {
    0: learned(0, "immediate", "Note", 36, 10, 100, '<Output type="CC" value="20" channel="1" valueMode="Fixed"/>'),
    1: learned(1, "follow", "CC", 11, 2, 0, '<Output type="CC" value="11" channel="3" valueMode="InputValue"/>'),
    2: learned(2, "follow", "CC", 1, 2, 0, '<Output type="CC" value="1" channel="3" valueMode="InputValue"/>'),
}

AT_ONCE_P99, AT_ONCE_MAX, SWEEP_OUTPUTS = 0.5, 2.0, 50

# A CPU-bound process for the busy condition.
BUSY_LOOP = "while True: pass"

# The fader stream: CC 1 on channel 2, up and down, `rate` values a second, each
# written when due (late ones together), until SIGTERM; then prints how many it
# wrote and in how many seconds.
FADER_STREAM = r'''
import os, signal, sys, time
path, rate = sys.argv[1], float(sys.argv[2])
pipe = os.open(path, os.O_WRONLY)
stopping = []
signal.signal(signal.SIGTERM, lambda *_: stopping.append(1))
sent, begin = 0, time.monotonic()
while not stopping:
    due = int((time.monotonic() - begin) * rate) + 1
    lines = []
    while sent < due:
        step = sent % 254
        lines.append("B1 01 %02X" % (step if step < 128 else 253 - step))
        sent += 1
    os.write(pipe, ("\n".join(lines) + "\n").encode())
    time.sleep(max(0.0, sent / rate - (time.monotonic() - begin)))
print("%d %.3f" % (sent, time.monotonic() - begin), flush=True)
'''

now_ms = live_velmarr.now_ms


def wait_until(t):
    """Sleeps until a millisecond before t, then spins: a writer that sleeps is woken
    on time even while CPU-bound processes share the cores, one that spins is not."""
    ahead = t - now_ms() - 1.0
    if ahead > 0:
        time.sleep(ahead / 1000.0)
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


def own_copy_delays(copies, outputs):
    """Each output's time after its own input's copy: the n-th output belongs to the
    n-th copy when there are as many of each (an output sent before its copy then
    counts as negative), otherwise to the latest copy logged before it."""
    if len(copies) == len(outputs):
        return [o - c for c, o in zip(copies, outputs)]
    return delays(copies, outputs)


def worst(values):
    return max(values) if values else float("nan")


def summary(values):
    if not values:
        return "no values"
    return "p50 %.3f  p99 %.3f  min %.3f  max %.3f ms (%d)" % (
        percentile(values, 50), percentile(values, 99), min(values), max(values), len(values))


def load_average():
    return " ".join(open("/proc/loadavg").read().split()[:3])


def cpu_seconds(pid):
    """User and system time of a process so far."""
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


class Run:
    """The started program, its two live inputs open for writing and its output log."""

    def __init__(self, live):
        self.live = live
        self.pipes = [os.open(os.path.join(live.midi, n + ".pipe"), os.O_WRONLY) for n in ("In1", "In2")]
        deadline = time.time() + 10
        while not os.path.exists(live.log_path) and time.time() < deadline:
            time.sleep(0.01)
        self.log = live_velmarr.OutputLog(live.log_path)

    def settle(self, seconds=0.5):
        """Waits, then returns the log's length: what comes after it is new."""
        time.sleep(seconds)
        return len(self.log.entries())

    def since(self, start):
        return self.log.entries()[start:]


def pads(run, pipe, note, output, hits):
    """Hits a pad every 60 ms (released after 30 ms); returns translation minus copy
    for each hit, and how many were translated."""
    start = run.settle()
    for _ in range(hits):
        live_velmarr.write_lines(pipe, ["99 %02X 64" % note])
        time.sleep(0.030)
        live_velmarr.write_lines(pipe, ["89 %02X 00" % note])
        time.sleep(0.030)
    time.sleep(0.3)
    entries = run.since(start)
    copies = [t for t, m in entries if m == "90 %02X 64" % note]
    outputs = [t for t, m in entries if m == output]
    if len(outputs) != hits:
        print("  pad %d: %d copies, %d translations of %d hits" % (note, len(copies), len(outputs), hits))
    return own_copy_delays(copies, outputs), len(outputs)


def follow_sweeps(run, pipe, sweeps):
    """Sweeps CC 11 on channel 2 over 128 values in 0.5 s, up and down in turn.

    Returns, as attributes: steady and every, the outputs while the control moved
    in each steady sweep and in every sweep; stalled, the sweeps whose input stalled
    (not steady), and of them late, those where this script wrote 15 ms late; exact,
    how many ended on their last value; last_delays, each last output's time after
    its last value's copy."""
    found = SimpleNamespace(steady=[], every=[], stalled=0, late=0, exact=0, last_delays=[], sweeps=sweeps)
    for sweep in range(sweeps):
        values = list(range(128)) if sweep % 2 == 0 else list(range(127, -1, -1))
        start = run.settle(0.3)
        t0 = now_ms()
        lateness = 0.0
        for i, v in enumerate(values):
            due = t0 + i * 500.0 / 128
            wait_until(due)
            live_velmarr.write_lines(pipe, ["B1 0B %02X" % v])
            lateness = max(lateness, now_ms() - due)
        time.sleep(0.2)
        entries = run.since(start)
        outputs = [(t, m) for t, m in entries if m.startswith("B2 0B ")]
        copies = [(t, m) for t, m in entries if m.startswith("B0 0B ")]
        last = "%02X" % values[-1]
        if outputs and outputs[-1][1] == "B2 0B " + last:
            found.exact += 1
        # The outputs sent while the control moved: before its last value's copy.
        last_copy = [t for t, m in copies if m == "B0 0B " + last][-1]
        if outputs:
            found.last_delays.append(outputs[-1][0] - last_copy)
        moving = sum(1 for t, _ in outputs if t < last_copy)
        found.every.append(moving)
        # A sweep whose input stalled for 15 ms or more (this script or the input's
        # thread waited for a core) is not a steady sweep: fewer values arrive apart,
        # so its count says less about Velmarr.
        gaps = [b[0] - a[0] for a, b in zip(copies, copies[1:])]
        if len(copies) == 128 and max(gaps) < 15.0:
            found.steady.append(moving)
        else:
            found.stalled += 1
            found.late += 1 if lateness >= 15.0 else 0
    return found


def span_text(counts):
    return "%d-%d" % (min(counts), max(counts)) if counts else "-"


def sweeps_text(found):
    return ("outputs while moving %s in %d steady sweeps (%d whose input stalled not counted, %d of them by this "
            "script's late writes), %s in all; last value exact in %d of %d"
            % (span_text(found.steady), len(found.steady), found.stalled, found.late, span_text(found.every),
               found.exact, found.sweeps))


def response_modes(args):
    """Sections 1 to 6."""
    live = live_velmarr.start(args.app, "velmarr-response-", live_velmarr.settings_xml(ROWS))
    failures = []
    try:
        live_velmarr.main_window(live.env)
        run = Run(live)
        pipes = run.pipes
        time.sleep(0.5)
        print("load average before: %s" % load_average())
        write = live_velmarr.write_lines

        # --- 1. and 2. ------------------------------------------------------------
        at_once, translated = pads(run, pipes[1], 0x24, "B0 14 14", args.hits)
        print("At once, translation minus the pad's copy: " + summary(at_once))
        if translated != args.hits:
            failures.append("At once lost hits")
        # Under load two hits can fall into one stroke window and give one translation,
        # as they always could: only sending early would be a fault.
        after, _ = pads(run, pipes[1], 0x26, "B0 15 15", args.hits)
        print("After the stroke, translation minus the pad's copy: " + summary(after))
        if min(after) < 20.0:
            failures.append("After the stroke translated before 20 ms")

        # --- 3. two pads together -----------------------------------------------------
        start = run.settle()
        pairs = 50
        for _ in range(pairs):
            write(pipes[1], ["99 24 64", "99 28 64"])
            time.sleep(0.030)
            write(pipes[1], ["89 24 00", "89 28 00"])
            time.sleep(0.030)
        time.sleep(0.5)
        entries = run.since(start)
        both = (sum(1 for _, m in entries if m == "B0 14 14"), sum(1 for _, m in entries if m == "B0 16 16"))
        print("two pads together, %d pairs: %d and %d translated" % (pairs, both[0], both[1]))
        if both != (pairs, pairs):
            failures.append("two pads together lost hits")

        # --- 4. Follow sweeps ---------------------------------------------------------
        found = follow_sweeps(run, pipes[0], args.sweeps)
        print("Follow, 0.5 s sweeps of 128 values: %s; last value after its copy: %s"
              % (sweeps_text(found), summary(found.last_delays)))
        if found.exact != args.sweeps:
            failures.append("%d sweeps did not end on their last value" % (args.sweeps - found.exact))
        if found.steady and min(found.steady) < SWEEP_OUTPUTS:
            failures.append("a steady sweep gave fewer than 50 outputs")

        # --- 5. Follow flood with pads on the other input ------------------------------------
        start = run.settle()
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
        entries = run.since(start)
        copies = [t for t, m in entries if m == "90 24 64"]
        outputs = [t for t, m in entries if m == "B0 14 14"]
        lag = own_copy_delays(copies, outputs)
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
        start = run.settle()
        for hit in range(args.hits):
            write(pipes[1], ["99 29 64"])
            time.sleep(0.030 if hit % 2 == 0 else 0.150)
            write(pipes[1], ["89 29 00"])
            time.sleep(0.030)
        time.sleep(0.5)
        entries = run.since(start)
        release_copies = [t for t, m in entries if m == "80 29 00"]
        note_ons = [t for t, m in entries if m == "93 48 64"]
        note_offs = [t for t, m in entries if m == "83 48 00"]
        held = own_copy_delays(release_copies, note_offs)
        print("While held, %d hits (30 and 150 ms): %d Note Ons, %d Note Offs; Note Off minus the release's copy: %s"
              % (args.hits, len(note_ons), len(note_offs), summary(held)))
        if len(note_ons) != args.hits or len(note_offs) != args.hits:
            failures.append("While held: not one Note Off per Note On")
        if percentile(held, 99) > 2.0:
            failures.append("While held: p99 of the release's Note Off above 2 ms")

        print("load average after: %s" % load_average())

        live.app.terminate()
        live.app.wait(timeout=20)
        print("exit status %d" % live.app.returncode)
    finally:
        if live.app.poll() is None:
            live.app.kill()
        live.xvfb.terminate()
    print("work folder (output log, app log): " + live.work)
    return failures


# --- At once under load (--load) ---------------------------------------------------------


def start_helper(argv, **kwargs):
    return subprocess.Popen(argv, preexec_fn=live_velmarr.die_with_parent, **kwargs)


def stop_helper(process):
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(timeout=5)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def parse_loads(text):
    """The conditions --load names, each a set of "busy" and "window" (idle: none)."""
    if text == "all":
        return [frozenset(), frozenset(["busy"]), frozenset(["window"])]
    conditions = []
    for item in text.split(","):
        parts = frozenset(item.split("+")) - frozenset(["idle"])
        if not parts <= frozenset(["busy", "window"]) or not item:
            raise argparse.ArgumentTypeError("unknown load %r: use idle, busy, window, all, or joined with + and ,"
                                             % item)
        conditions.append(parts)
    return conditions


def condition_name(condition):
    return "+".join(sorted(condition)) or "idle"


def measure_condition(args, condition):
    """One fresh start of the program under one condition; returns its figures."""
    name = condition_name(condition)
    print("--- %s ---" % name)
    live = live_velmarr.start(args.app, "velmarr-load-%s-" % name.replace("+", "-"),
                              live_velmarr.settings_xml(LOAD_ROWS, tray_notice_seen=True))
    busy_loops, stream = [], None
    result = {"name": name, "failures": []}
    try:
        window = live_velmarr.main_window(live.env)
        run = Run(live)
        if "window" in condition:
            subprocess.run(["xdotool", "mousemove", "5", "5"], env=live.env)
        elif not live_velmarr.hide_in_tray(live.env, window):
            picture = os.path.join(live.work, "not-in-the-tray.png")
            subprocess.run(["import", "-window", "root", picture], env=live.env, capture_output=True)
            raise RuntimeError("the window did not go to the tray (the screen: %s)" % picture)
        time.sleep(1.0)
        result["load"] = load_average()
        shown = "shown" if live_velmarr.shown_windows(live.env) else "in the tray"
        print("load average before: %s; window %s" % (result["load"], shown))

        began = time.monotonic()
        if "busy" in condition:
            busy_loops = [start_helper([sys.executable, "-c", BUSY_LOOP]) for _ in range(2)]
        if "window" in condition:
            stream = start_helper([sys.executable, "-c", FADER_STREAM, os.path.join(live.midi, "In1.pipe"),
                                   str(args.stream_rate)], stdout=subprocess.PIPE, text=True)
            stream_start = len(run.log.entries())
        time.sleep(1.0)  # the load gets going

        app_cpu, measured = cpu_seconds(live.app.pid), time.monotonic()
        result["at_once"], result["translated"] = pads(run, run.pipes[1], 0x24, "B0 14 14", args.hits)
        print("At once, translation minus the pad's copy: " + summary(result["at_once"]))
        found = result["sweeps"] = follow_sweeps(run, run.pipes[1], args.sweeps)
        print("Follow, 0.5 s sweeps of 128 values: %s; last value after its copy: %s"
              % (sweeps_text(found), summary(found.last_delays)))
        result["cpu"] = 100.0 * (cpu_seconds(live.app.pid) - app_cpu) / (time.monotonic() - measured)

        if busy_loops:
            cores = sum(cpu_seconds(p.pid) for p in busy_loops) / (time.monotonic() - began)
            shared = "" if cores >= 1.8 else ", less than both: other processes shared the cores"
            print("the two busy loops got %.2f cores between them%s (load average now %s)"
                  % (cores, shared, load_average()))
        if stream is not None:
            picture = os.path.join(live.work, "window.png")
            subprocess.run(["import", "-window", "root", picture], env=live.env, capture_output=True)
            stream.terminate()
            sent, seconds = stream.communicate(timeout=10)[0].split()
            entries = run.since(stream_start)
            copies = [t for t, m in entries if m.startswith("B0 01 ")]
            outputs = [t for t, m in entries if m.startswith("B2 01 ")]
            span = (copies[-1] - copies[0]) / 1000.0 if len(copies) > 1 else float("nan")
            print("fader stream on In1: %s values in %s s (%.0f/s); %d arrived (copies), its Follow row sent %.0f "
                  "a second; a picture of the screen: %s"
                  % (sent, seconds, int(sent) / float(seconds), len(copies), len(outputs) / span, picture))
        print("Velmarr used %.1f %% of a core while measured" % result["cpu"])

        live.app.terminate()
        live.app.wait(timeout=20)
        if live.app.returncode != 0:
            result["failures"].append("exit status %d" % live.app.returncode)
    finally:
        for process in busy_loops + ([stream] if stream is not None else []):
            stop_helper(process)
        if live.app.poll() is None:
            live.app.kill()
        live.xvfb.terminate()
    print("work folder (output log, app log): " + live.work)

    if result["translated"] != args.hits:
        result["failures"].append("At once lost hits")
    if percentile(result["at_once"], 99) > AT_ONCE_P99 or worst(result["at_once"]) > AT_ONCE_MAX:
        result["failures"].append("At once above its goal")
    if found.exact != args.sweeps:
        result["failures"].append("a sweep did not end on its last value")
    if found.steady and min(found.steady) < SWEEP_OUTPUTS:
        result["failures"].append("a steady sweep gave fewer than 50 outputs")
    return result


def goals_text(result):
    if result["failures"]:
        return "not met"
    return "met" if result["sweeps"].steady else "met (no steady sweep to judge Follow by)"


def under_load(args):
    results = [measure_condition(args, condition) for condition in args.load]

    print()
    print("At once under load: %d pad hits 60 ms apart, translation minus the pad's own copy in ms "
          "(goal: p99 <= %.1f, max <= %.0f);" % (args.hits, AT_ONCE_P99, AT_ONCE_MAX))
    print("Follow: %d sweeps of 128 values in 0.5 s, outputs while the control moves, in the steady sweeps "
          "(goal: at least %d) and in all; the last value exact (goal: every sweep)" % (args.sweeps, SWEEP_OUTPUTS))
    header = ("condition", "load before", "p50", "p99", "max", "translated", "Velmarr CPU", "steady sweeps",
              "all sweeps", "last exact", "goals")
    rows = []
    for r in results:
        found, values = r["sweeps"], r["at_once"]
        rows.append((r["name"], r["load"], "%.3f" % percentile(values, 50), "%.3f" % percentile(values, 99),
                     "%.3f" % worst(values), "%d/%d" % (r["translated"], args.hits), "%.1f %%" % r["cpu"],
                     "%s (%d of %d)" % (span_text(found.steady), len(found.steady), args.sweeps),
                     span_text(found.every), "%d/%d" % (found.exact, args.sweeps), goals_text(r)))
    widths = [max(len(str(row[i])) for row in rows + [header]) for i in range(len(header))]
    for row in [header] + rows:
        print("  ".join(str(cell).ljust(width) for cell, width in zip(row, widths)).rstrip())
    return ["%s: %s" % (r["name"], f) for r in results for f in r["failures"]]


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("app")
    ap.add_argument("--hits", type=int, default=None, help="pad hits per measurement (200; 500 with --load)")
    ap.add_argument("--sweeps", type=int, default=10)
    ap.add_argument("--flood-seconds", type=float, default=5.0)
    ap.add_argument("--flood-rate", type=int, default=10000)
    ap.add_argument("--load", type=parse_loads, default=None,
                    help="idle, busy, window, all, or conditions joined with + and separated by commas")
    ap.add_argument("--stream-rate", type=int, default=1000, help="the fader stream's values a second (window)")
    args = ap.parse_args()
    if args.hits is None:
        args.hits = 500 if args.load else 200

    # SIGTERM ends the script through its finally clauses, so that nothing it started stays.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(128 + signal.SIGTERM))
    failures = under_load(args) if args.load else response_modes(args)
    print("FAILED: " + "; ".join(failures) if failures else "all goals met")
    return 1 if failures else 0


if __name__ == "__main__":
    raise SystemExit(main())
