#!/usr/bin/env python3
"""Prints the parts of Velmarr's app-settings.xml that the window sessions check,
one fact per line, so that a shell script can grep for them:

    inputs velmarr-virtual-in:Keys,velmarr-virtual-in:Pad
    output velmarr-virtual-out
    master 1,3
    row 1 input Note 36 10
    row 1 stroke CC 16 10,Note 36 10
    row 1 output CC 1 2 InputValue
    row 1 shaping numberFrom=row toggle=1
    row 1 response immediate

Rows are numbered from 1 as the table shows them; rows that are still at their
defaults (no input, no stroke, output Note 60 on channel 1, fixed) are left out.
A missing or unreadable file prints nothing and exits with status 1.
"""
import sys
import xml.etree.ElementTree as ET


def key(element):
    return "%s %s %s" % (element.get("type", ""), element.get("value", ""), element.get("channel", ""))


def main(path):
    try:
        root = ET.parse(path).getroot()
    except (OSError, ET.ParseError):
        return 1

    def child(parent, name):
        for c in parent:
            if c.tag.lower() == name.lower():
                return c
        return None

    inputs = child(root, "MidiInputDevices")
    if inputs is not None:
        print("inputs " + ",".join(d.get("identifier", "") for d in inputs if d.tag.lower() == "device"))
    output = child(root, "MidiOutputDevice")
    if output is not None:
        print("output " + output.get("identifier", ""))
    passthrough = child(root, "NotePassthrough")
    if passthrough is not None:
        on = [c.get("number") for c in passthrough if c.get("enabled", "1")[:1] in "1tTyY"]
        print("master " + ",".join(on))

    state = child(root, "CurrentState")
    preset = child(state, "VelmarrPreset") if state is not None else None
    for mapping in preset.iter("Mapping") if preset is not None else []:
        row = int(mapping.get("row", "0")) + 1
        lines = []
        inp = child(mapping, "Input")
        if inp is not None:
            lines.append("input " + key(inp))
        stroke = child(mapping, "Stroke")
        if stroke is not None and len(stroke):
            lines.append("stroke " + ",".join(sorted(key(m) for m in stroke)))
        out = child(mapping, "Output")
        if out is not None:
            text = "output %s %s" % (key(out), out.get("valueMode", "Fixed"))
            if lines or text != "output Note 60 1 Fixed":
                lines.append(text)
            shaping = ["%s=%s" % (name, out.get(name)) for name in
                       ("numberFrom", "fixedData", "rangeLow", "rangeHigh", "toggle") if out.get(name) is not None]
            if shaping:
                lines.append("shaping " + " ".join(shaping))
        if mapping.get("response") is not None:
            lines.append("response " + mapping.get("response"))
        for line in lines:
            print("row %d %s" % (row, line))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
