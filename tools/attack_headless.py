#!/usr/bin/env python3
"""Attacks velmarr-headless on live virtual inputs and prints what held, with figures.

    tools/attack_headless.py build/velmarr-headless [--flood 40000] [--churn 300]

Each scenario starts the program in a private work folder (home, runtime folder,
settings, virtual MIDI folder with In1.pipe and In2.pipe and the named outputs
Drums.out and Synth.out) with rows of every kind that ends a note: At once, After
the stroke and Follow rows "While held", a toggle, an automatic note, a row sent to
Drums alone, and the Master Keyboard on channel 1.

- signals: SIGTERM, SIGINT and SIGHUP while notes sound: every output has every
  note ended, exit status 0;
- start-up: each quit signal and SIGUSR1 at delays from 0 to 400 ms after start;
- flood: random presses, releases and controller values on two inputs, then every
  control let go: which row notes still sound (only toggles may latch);
- pulled: Drums.out removed while notes sound, released while it is gone or after
  it is back: the missed Note Offs reach it when it returns;
- released soon after: Drums.out removed while notes sound and every control let
  go 0 to 100 ms later (before Velmarr looks at the devices again, or after): what
  Drums heard before it went and after it came back leaves nothing sounding, and
  Synth's notes are ended once, by the releases;
- churn: hundreds of NAME.out files created and removed while notes sound and a
  pass-through probe measures latency; no output left with a sounding note.
"""
import argparse
import os
import random
import signal
import subprocess
import sys
import tempfile
import threading
import time

HEADLESS = "velmarr-headless"

def now(): return time.monotonic()

def mapping(row, input_xml, output_xml, response=None):
    r = ' response="%s"' % response if response else ""
    return '<Mapping row="%d"%s>%s%s</Mapping>' % (row, r, input_xml, output_xml)

def settings_xml(rows, inputs=("In1",), outputs=("velmarr-virtual-out",), master_channels=(), extra="", passthrough_attrs=""):
    mappings = "".join(rows)
    chans = "".join('<Channel index="%d" enabled="1"/>' % c for c in range(1, 17))
    ins = "".join('<Device identifier="velmarr-virtual-in:%s"/>' % n for n in inputs)
    first, more = outputs[0] if outputs else "", outputs[1:]
    outs = '<MidiOutputDevice identifier="%s"/>' % first
    if more:
        outs += "<MidiOutputDevices>%s</MidiOutputDevices>" % "".join('<Device identifier="%s"/>' % o for o in more)
    master = "".join('<Channel number="%d" enabled="%d"/>' % (c, 1 if c in master_channels else 0) for c in range(1, 17))
    return ('<?xml version="1.0" encoding="UTF-8"?>\n<VelmarrSettings version="2"><CurrentPreset/>'
            '<CurrentState><VelmarrPreset version="1"><ListeningChannels>%s</ListeningChannels><Mappings>%s</Mappings>'
            '</VelmarrPreset></CurrentState><MidiInputDevices>%s</MidiInputDevices>%s<NotePassthrough%s>%s</NotePassthrough>%s</VelmarrSettings>\n'
            % (chans, mappings, ins, outs, passthrough_attrs, master, extra))

class Run:
    def __init__(self, settings, pipes=("In1",), outs=(), args=(), prefix="vatk-", start=True, wait_running=True):
        self.work = tempfile.mkdtemp(prefix=prefix)
        self.midi = os.path.join(self.work, "midi"); os.makedirs(self.midi)
        self.data = os.path.join(self.work, "data"); os.makedirs(self.data)
        for d in ("home", "run"): os.makedirs(os.path.join(self.work, d))
        os.chmod(os.path.join(self.work, "run"), 0o700)
        if settings is not None:
            open(os.path.join(self.data, "app-settings.xml"), "w").write(settings)
        for p in pipes: os.mkfifo(os.path.join(self.midi, p + ".pipe"))
        for o in outs: open(os.path.join(self.midi, o + ".out"), "w").close()
        self.env = dict(os.environ, HOME=os.path.join(self.work, "home"), XDG_CONFIG_HOME=os.path.join(self.work, "home/.config"),
                        XDG_RUNTIME_DIR=os.path.join(self.work, "run"), VELMARR_APP_DATA_DIR=self.data, VELMARR_UPDATE_BASE_URL="")
        self.env.pop("VELMARR_VIRTUAL_MIDI", None); self.env.pop("DISPLAY", None)
        self.args = list(args); self.fds = {}
        self.errpath = os.path.join(self.work, "err.log")
        if start: self.start(wait_running)

    def start(self, wait_running=True, extra_args=None):
        argv = [HEADLESS, "--virtual-midi=" + self.midi] + (extra_args if extra_args is not None else self.args)
        self.proc = subprocess.Popen(argv, env=self.env, stdout=subprocess.DEVNULL, stderr=open(self.errpath, "w"))
        self.started = now()
        if wait_running:
            assert self.wait_said("running:", 20), "did not start: " + self.err()

    def err(self): return open(self.errpath, errors="replace").read()
    def said(self, text): return text in self.err()
    def wait_said(self, text, timeout=5):
        end = now() + timeout
        while now() < end:
            if self.said(text): return True
            if self.proc.poll() is not None: return self.said(text)
            time.sleep(0.01)
        return False

    def pipe(self, name="In1"):
        if name not in self.fds:
            self.fds[name] = os.open(os.path.join(self.midi, name + ".pipe"), os.O_WRONLY)
        return self.fds[name]

    def send(self, lines, name="In1"):
        os.write(self.pipe(name), ("\n".join(lines) + "\n").encode())

    def log(self, name=None):
        path = os.path.join(self.midi, (name + ".out") if name else "output.log")
        if not os.path.exists(path): return []
        out = []
        for line in open(path):
            if line.startswith("#") or not line.strip(): continue
            parts = line.split()
            out.append((float(parts[0]), [int(b, 16) for b in parts[1:]]))
        return out

    def wait_log(self, pred, name=None, timeout=5):
        end = now() + timeout
        while now() < end:
            if pred(self.log(name)): return True
            time.sleep(0.01)
        return False

    def stop(self, sig=signal.SIGTERM, timeout=30):
        for fd in self.fds.values():
            try: os.close(fd)
            except OSError: pass
        self.fds = {}
        t = now()
        self.proc.send_signal(sig)
        try:
            status = self.proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.proc.kill(); status = "killed"
        return status, (now() - t) * 1000

    def rss_mb(self):
        try:
            for line in open("/proc/%d/status" % self.proc.pid):
                if line.startswith("VmRSS"): return int(line.split()[1]) / 1024
        except OSError: return None

    def cpu_s(self):
        try:
            f = open("/proc/%d/stat" % self.proc.pid).read().rsplit(")", 1)[1].split()
            return (int(f[11]) + int(f[12])) / os.sysconf("SC_CLK_TCK")
        except OSError: return None

def note_balance(entries):
    """(stuck, extra_offs, ons, retriggers): notes sounding at the end (a Note On not followed by a Note Off
    of that key), Note Offs of a key not sounding, Note Ons, and Note Ons of a key already sounding."""
    sounding = set(); extra = 0; ons = 0; retrig = 0
    for _, m in entries:
        if len(m) < 3: continue
        st = m[0] & 0xF0; key = (m[0] & 0x0F, m[1])
        if st == 0x90 and m[2] > 0:
            ons += 1
            if key in sounding: retrig += 1
            sounding.add(key)
        elif st == 0x80 or (st == 0x90 and m[2] == 0):
            if key in sounding: sounding.discard(key)
            else: extra += 1
        elif st == 0xB0 and m[1] == 123:
            sounding = {k for k in sounding if k[0] != (m[0] & 0x0F)}
    return sorted(sounding), extra, ons, retrig

def note_in(v, ch=10): return '<Input type="Note" value="%d" channel="%d"/>' % (v, ch)
def cc_in(v, ch=10): return '<Input type="CC" value="%d" channel="%d"/>' % (v, ch)
def out(v, extra=""): return '<Output type="Note" value="%d" channel="1" valueMode="Fixed" %s/>' % (v, extra)
ROWS = [
    mapping(0, note_in(36), out(60, 'noteLength="held"'), "immediate"),
    mapping(1, note_in(37), out(61, 'noteLength="held"')),
    mapping(2, cc_in(20), out(62, 'noteLength="held"'), "immediate"),
    mapping(3, cc_in(21), out(63, 'noteLength="held"'), "follow"),
    mapping(4, note_in(38), out(64, 'toggle="1"'), "immediate"),
    mapping(5, note_in(39), out(65), "immediate"),
    mapping(6, note_in(40), out(66, 'noteLength="held" device="Drums"'), "immediate"),
    mapping(7, note_in(41), out(67, 'noteLength="held" toggle="1"'), "immediate"),
    mapping(8, note_in(42), out(68, 'noteLength="held" valueMode="InputValue"'), "follow"),
]
PRESS = ["99 24 64", "99 25 64", "B9 14 7F", "B9 15 40", "99 26 64", "99 27 64", "99 28 64", "99 29 64", "99 2A 64", "90 46 64", "90 47 64", "B0 40 7F"]
OUTS = ["velmarr-virtual-out", "velmarr-virtual-out:Drums", "velmarr-virtual-out:Synth"]

RELEASE = ["89 24 00", "89 25 00", "B9 14 00", "B9 15 00", "89 26 00", "89 27 00", "89 28 00", "89 29 00", "89 2A 00",
           "80 46 00", "80 47 00", "B0 40 00"]
NAMED = ("Drums", "Synth")


def rig_settings(outputs=OUTS):
    return settings_xml(ROWS, inputs=("In1", "In2"), outputs=outputs, master_channels=(1,))


def row_notes(entries):
    """Only the rows' output notes (60 to 68 on channel 1)."""
    return [(t, m) for t, m in entries if len(m) == 3 and 60 <= m[1] <= 68 and (m[0] & 0xF0) in (0x80, 0x90)]


def signals_while_sounding():
    ok = True
    for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        r = Run(rig_settings(), pipes=("In1", "In2"), outs=NAMED)
        r.send(PRESS)
        time.sleep(0.3)
        sounding = len(note_balance(r.log())[0])
        status, ms = r.stop(sig)
        stuck = {n or "main": note_balance(r.log(n))[0] for n in (None,) + NAMED}
        held = status == 0 and not any(stuck.values())
        ok = ok and held
        print("  %s with %d notes sounding: exit status %s after %.0f ms; notes left sounding: %s"
              % (sig.name, sounding, status, ms, "none" if held else stuck))
    return ok


def signals_during_start_up():
    ok = True
    settings = rig_settings()
    for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP, signal.SIGUSR1):
        outcomes = []
        for delay in (0, 0.01, 0.03, 0.06, 0.1, 0.2, 0.4):
            r = Run(settings, pipes=("In1", "In2"), outs=NAMED, start=False)
            r.start(wait_running=False)
            time.sleep(delay)
            r.proc.send_signal(sig)
            if sig == signal.SIGUSR1:
                time.sleep(0.4)
                outcome = "runs" if r.proc.poll() is None else "ended %s" % r.proc.returncode
                r.stop()
            else:
                t = now()
                try:
                    outcome = "%s in %.0f ms" % (r.proc.wait(timeout=20), (now() - t) * 1000)
                except subprocess.TimeoutExpired:
                    r.proc.kill()
                    outcome, ok = "unanswered for 20 s", False
            outcomes.append("%.0f ms: %s" % (delay * 1000, outcome))
        print("  %s after start: %s" % (sig.name, "; ".join(outcomes)))
    print("  (a status below 0 is the signal's default action before the program is loaded; nothing is open then)")
    return ok


def flood(lines_count, seed=1):
    rng = random.Random(seed)
    r = Run(rig_settings(), pipes=("In1", "In2"), outs=NAMED)
    pads = [0x24, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2A]
    lines = []
    for _ in range(lines_count):
        k = rng.random()
        if k < 0.35:
            lines.append("99 %02X %02X" % (rng.choice(pads), rng.randint(1, 127)))
        elif k < 0.6:
            lines.append("89 %02X 00" % rng.choice(pads))
        elif k < 0.7:
            lines.append("99 %02X 00" % rng.choice(pads))
        elif k < 0.85:
            lines.append("B9 %02X %02X" % (rng.choice([0x14, 0x15]), rng.choice([0, 0, 1, 64, 127])))
        else:
            lines.append("90 %02X %02X" % (rng.randint(0x50, 0x60), rng.randint(0, 127)))
    rss0, cpu0, t = r.rss_mb(), r.cpu_s(), now()
    for i in range(0, len(lines), 500):
        r.send(lines[i:i + 500], "In1" if (i // 500) % 2 == 0 else "In2")
    written = (now() - t) * 1000
    let_go = [l for l in RELEASE] + ["80 %02X 00" % n for n in range(0x50, 0x61)]
    r.send(let_go, "In1")
    r.send(let_go, "In2")
    time.sleep(2.0)
    stuck = note_balance(row_notes(r.log()))[0]
    latched_only = all(n in (64, 67) for _, n in stuck)
    print("  %d lines on two inputs written in %.0f ms, then every control let go: RSS %.1f -> %.1f MB, CPU %.2f s;"
          " row notes still sounding: %s" % (lines_count, written, rss0, r.rss_mb(), r.cpu_s() - cpu0,
                                             ", ".join("%d" % n for _, n in stuck) or "none"))
    status, ms = r.stop()
    left = {n or "main": note_balance(r.log(n))[0] for n in (None,) + NAMED}
    print("  SIGTERM: exit status %s after %.0f ms; notes left sounding: %s"
          % (status, ms, "none" if not any(left.values()) else left))
    return latched_only and status == 0 and not any(left.values())


def pulled_output():
    ok = True
    for release_while_gone in (True, False):
        r = Run(rig_settings(), pipes=("In1", "In2"), outs=NAMED)
        r.send(PRESS)
        time.sleep(0.3)
        os.remove(os.path.join(r.midi, "Drums.out"))
        time.sleep(0.3)
        if release_while_gone:
            r.send(RELEASE)
            time.sleep(0.2)
        open(os.path.join(r.midi, "Drums.out"), "w").close()
        time.sleep(0.4)
        if not release_while_gone:
            r.send(RELEASE)
            time.sleep(0.3)
        offs = [m for _, m in r.log("Drums") if (m[0] & 0xF0) == 0x80]
        row_offs = sorted(m[1] for m in offs if 60 <= m[1] <= 68)
        status, _ = r.stop()
        stuck = [note_balance(r.log(n))[0] for n in (None,) + NAMED]
        ok = ok and status == 0 and not any(stuck) and row_offs == sorted(set(row_offs))
        print("  released %s: Drums.out back with %d Note Offs first (row notes %s); notes left sounding after SIGTERM: %s"
              % ("while it was gone" if release_while_gone else "after it was back", len(offs),
                 " ".join(str(n) for n in row_offs), "none" if not any(stuck) else stuck))
    return ok


def released_soon_after_pull(rounds=3):
    ok = True
    for delay in (0, 10, 20, 30, 50, 100):
        stuck_runs, extra_offs, synth_stuck = 0, 0, 0
        for _ in range(rounds):
            r = Run(rig_settings(), pipes=("In1", "In2"), outs=NAMED)
            r.send(PRESS)
            time.sleep(0.3)
            before = r.log("Drums")
            os.remove(os.path.join(r.midi, "Drums.out"))
            time.sleep(delay / 1000)
            r.send(RELEASE)
            time.sleep(0.3)
            open(os.path.join(r.midi, "Drums.out"), "w").close()
            time.sleep(0.4)
            status, _ = r.stop()
            stuck, extra, _, _ = note_balance(before + r.log("Drums"))
            stuck_runs += 1 if stuck else 0
            extra_offs += extra
            synth_stuck += len(note_balance(r.log("Synth"))[0])
            ok = ok and status == 0 and not stuck
        ok = ok and synth_stuck == 0
        print("  let go %3d ms after Drums.out went: Drums left with a note sounding in %d of %d runs"
              " (%d Note Offs of a note already ended); Synth: %d notes left sounding"
              % (delay, stuck_runs, rounds, extra_offs, synth_stuck))
    return ok


def churn(names, seconds=10):
    rng = random.Random(5)
    long_name = "L" * 200 + " odd #name \u00fc\u00ef"
    chosen = ["c%03d" % i for i in range(20)] + [long_name]
    outputs = OUTS + ["velmarr-virtual-out:" + n for n in chosen]
    r = Run(rig_settings(outputs), pipes=("In1", "In2"), outs=NAMED + tuple(chosen))
    cpu0, rss0 = r.cpu_s(), r.rss_mb()
    stop = []

    def work():
        pool = ["x%04d" % i for i in range(names)] + chosen[:20]
        while not stop:
            path = os.path.join(r.midi, rng.choice(pool) + ".out")
            try:
                os.remove(path) if os.path.exists(path) else open(path, "w").close()
            except OSError:
                pass

    thread = threading.Thread(target=work)
    thread.start()
    latencies, rounds, t0 = [], 0, now()
    while now() - t0 < seconds:
        rounds += 1
        r.send(PRESS)
        probe = [0x90, 0x5A, 1 + rounds % 126]
        t = now()
        r.send(["90 5A %02X" % probe[2]])
        arrived = r.wait_log(lambda e: any(m == probe for _, m in e[-200:]), timeout=3)
        latencies.append((now() - t) * 1000 if arrived else 3000.0)
        time.sleep(0.05)
        r.send(RELEASE + ["80 5A 00"])
        time.sleep(0.05)
    stop.append(True)
    thread.join()
    for name in chosen[:20]:
        open(os.path.join(r.midi, name + ".out"), "a").close()
    time.sleep(1.0)
    cpu1, rss1 = r.cpu_s(), r.rss_mb()
    status, ms = r.stop()
    latencies.sort()
    left = [n for n in (None,) + NAMED + tuple(chosen) if note_balance(r.log(n))[0]]
    print("  %d names churned for %d s (%d press-and-release rounds): pass-through probe median %.1f ms, slowest %.1f ms;"
          " RSS %.1f -> %.1f MB; CPU %.1f s; SIGTERM: status %s after %.0f ms; outputs with a note left sounding: %s"
          % (names, seconds, rounds, latencies[len(latencies) // 2], latencies[-1], rss0, rss1, cpu1 - cpu0, status, ms,
             left or "none"))
    return status == 0 and not left


def main():
    global HEADLESS
    parser = argparse.ArgumentParser()
    parser.add_argument("headless")
    parser.add_argument("--flood", type=int, default=40000)
    parser.add_argument("--churn", type=int, default=300)
    args = parser.parse_args()
    HEADLESS = os.path.abspath(args.headless)
    print("machine load (1 min): %.2f on %d cores" % (os.getloadavg()[0], os.cpu_count()))
    results = []
    for title, scenario in (("quit signals while notes sound", signals_while_sounding),
                            ("signals during start-up", signals_during_start_up),
                            ("flood", lambda: flood(args.flood)),
                            ("an output pulled out while notes sound", pulled_output),
                            ("every control let go soon after an output went", released_soon_after_pull),
                            ("NAME.out churn", lambda: churn(args.churn))):
        print(title + ":")
        results.append(scenario())
    print("held" if all(results) else "FAULTS FOUND")
    return 0 if all(results) else 1


if __name__ == "__main__":
    sys.exit(main())
