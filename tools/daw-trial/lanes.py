#!/usr/bin/python3
"""Writes a kind's automation lanes into an Ardour session file.

    lanes.py SESSION.ardour KIND

The plug-in's parameters are the session's "parameter-N" lists, N the
parameter's index (Gain 0, Bypass 1, Oversmp 2). Each lane is written in
audio time (points to the sample: "a" and the position in the host's
superclock, 282,240,000 ticks a second) and set to Play, so that a change
drawn as two points a sample apart is a step, not a ramp.
"""
import re
import sys

import schedule

SUPERCLOCK = 282240000
INDEX = {"Gain": 0, "Bypass": 1, "Oversmp": 2}


def main():
    path, kind = sys.argv[1], sys.argv[2]
    text = open(path).read()
    for label, points in schedule.lanes(kind).items():
        n = INDEX[label]
        pattern = re.compile(
            r'<AutomationList automation-id="parameter-%d" id="(\d+)" interpolation-style="(\w+)"'
            r' time-domain="\w+" state="\w+"(?:/>|>.*?</AutomationList>)' % n, re.S)
        events = "".join("a%d %.17g\n" % (round(t * schedule.RATE) * SUPERCLOCK // schedule.RATE, v)
                         for t, v in points)

        def lane(m):
            return ('<AutomationList automation-id="parameter-%d" id="%s" interpolation-style="%s"'
                    ' time-domain="AudioTime" state="Play">\n<events>%s</events>\n</AutomationList>'
                    % (n, m.group(1), m.group(2), events))

        text, count = pattern.subn(lane, text)
        if count != 1:
            raise SystemExit(f"{path}: {count} lists for {label}")
    open(path, "w").write(text)


if __name__ == "__main__":
    main()
