#!/usr/bin/env python3
"""How the whole Velmarr program copes with a hostile settings file.

    tools/measure_hostile_settings.py build/Velmarr_artefacts/Release/Velmarr [--sources 100000]

Starts the real program (see live_velmarr.py) with settings whose Master Keyboard
copies from N distinct inputs, one of them named by an identifier of a million
characters, and whose chosen MIDI inputs include another such identifier. Prints
how long the window takes to show, how long a Note On written into In1.pipe then
takes to come back as its Master Keyboard copy, and how long SIGTERM takes to end
the program.
"""
import argparse
import os
import signal
import sys
import time

import live_velmarr

now_ms = live_velmarr.now_ms


def hostile_settings(sources):
    text = live_velmarr.settings_xml({})
    huge = "x" * 1000000
    children = "".join('<Source identifier="in-%d"/>' % i for i in range(sources))
    children += '<Source identifier="%s"/>' % huge
    text = text.replace("<NotePassthrough>", "<NotePassthrough>" + children, 1)
    return text.replace("</MidiInputDevices>", '<Device identifier="%s"/></MidiInputDevices>' % huge, 1)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("app")
    parser.add_argument("--sources", type=int, default=100000)
    args = parser.parse_args()

    settings = hostile_settings(args.sources)
    print("settings file: %.1f MB, %d sources" % (len(settings) / 1e6, args.sources + 1))

    started = now_ms()
    live = live_velmarr.start(args.app, "velmarr-hostile-", settings)
    try:
        live_velmarr.main_window(live.env)
        shown = now_ms()
        print("window shown after %.0f ms" % (shown - started))

        pipe = os.open(os.path.join(live.midi, "In1.pipe"), os.O_WRONLY)
        live_velmarr.write_lines(pipe, ["90 3C 64"])
        written = now_ms()
        copied = None

        while now_ms() - written < 60000:
            if os.path.exists(live.log_path) and any(m == "90 3C 64" for _, m in live_velmarr.read_log(live.log_path)):
                copied = now_ms()
                break
            time.sleep(0.01)

        print("Note On copied %s" % ("after %.0f ms" % (copied - written) if copied else "never (60 s)"))
        live_velmarr.write_lines(pipe, ["80 3C 00"])
        os.close(pipe)

        term = now_ms()
        live.app.send_signal(signal.SIGTERM)
        status = live.app.wait(timeout=60)
        print("SIGTERM answered after %.0f ms, exit status %d" % (now_ms() - term, status))
        return 0 if copied else 1
    finally:
        if live.app.poll() is None:
            live.app.kill()
        live.xvfb.terminate()


if __name__ == "__main__":
    sys.exit(main())
