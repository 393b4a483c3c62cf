"""What each kind of run changes, and when (seconds of the session's timeline).

Kinds:
  os     40 Oversampling changes, 1X->8X and back, every 1.5 s from 3 s
         (20 of them 1X->8X);
  prog   20 program switches Default <-> Subtle Glue every 1.5 s;
  prog9  10 switches program 9 (Subtle Glue) -> Default, each 1.5 s after
         a switch to 9, every 3 s;
  gain   a Gain lane falling 12 dB over 2 s across each of five
         Oversampling changes 1X->8X and rising back across each of five
         changes 8X->1X, 5 s apart.
Every kind's Gain lane starts at -24 dB and steps to 0 dB at MARK: that
step, found in the recording, lays the recording against the timeline.
"""
RATE = 48000
MARK = 1.0
OS_1X, OS_8X = 0.25, 1.0  # the Oversmp parameter's values (Auto;1X;2X;4X;8X)
GAIN_0DB, GAIN_M12DB, GAIN_M24DB = 2.0 / 3.0, 1.0 / 3.0, 0.0  # -24..+12 dB


def gain_db(normalized):
    return -24.0 + 36.0 * normalized


def changes(kind):
    """The changes to judge: (seconds, name), in order."""
    if kind == "os":
        return [(3.0 + 1.5 * k, "1X>8X" if k % 2 == 0 else "8X>1X") for k in range(40)]
    if kind == "gain":
        return sorted([(4.0 + 10.0 * j, "1X>8X") for j in range(5)] +
                      [(9.0 + 10.0 * j, "8X>1X") for j in range(5)])
    if kind == "prog":
        return [(3.0 + 1.5 * k, "> Subtle Glue" if k % 2 == 0 else "> Default") for k in range(20)]
    if kind == "prog9":
        return sorted([(3.0 + 3.0 * k, "> Subtle Glue") for k in range(10)] +
                      [(4.5 + 3.0 * k, "> Default") for k in range(10)])
    raise ValueError(kind)


def length(kind):
    return changes(kind)[-1][0] + 2.0


def programs(kind):
    """Program switches: (seconds, preset label)."""
    if kind not in ("prog", "prog9"):
        return []
    return [(t, name[2:]) for t, name in changes(kind)]


def _step(points, t, a, b):
    points.append((t - 1.0 / RATE, a))
    points.append((t, b))


def lanes(kind):
    """Automation lanes: {parameter label: [(seconds, normalized value)]}."""
    gain = [(0.0, GAIN_M24DB)]
    _step(gain, MARK, GAIN_M24DB, GAIN_0DB)
    out = {"Gain": gain}
    if kind == "os":
        os_lane = [(0.0, OS_1X)]
        for t, name in changes(kind):
            up = name == "1X>8X"
            _step(os_lane, t, OS_1X if up else OS_8X, OS_8X if up else OS_1X)
        out["Oversmp"] = os_lane
    elif kind == "gain":
        os_lane = [(0.0, OS_1X)]
        for t, name in changes(kind):
            up = name == "1X>8X"
            _step(os_lane, t, OS_1X if up else OS_8X, OS_8X if up else OS_1X)
            gain.append((t - 1.0, GAIN_0DB if up else GAIN_M12DB))
            gain.append((t + 1.0, GAIN_M12DB if up else GAIN_0DB))
        out["Oversmp"] = os_lane
    return out


def gain_lane_db(t):
    """The Gain lane (dB) at the timeline times t (a numpy array), linear
    between its points as the host plays it."""
    import numpy as np
    pts = lanes("gain")["Gain"]
    return gain_db(np.interp(t, [p[0] for p in pts], [p[1] for p in pts]))
