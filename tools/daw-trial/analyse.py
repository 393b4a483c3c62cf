#!/usr/bin/python3
"""Reads one run of the DAW trial (run.sh) and says, per change, what was heard.

    analyse.py PREFIX KIND

PREFIX.f32 is the recording (interleaved stereo floats at 48 kHz),
PREFIX.xrun the xruns (the recorded frame at each), PREFIX.log the Lua
host's log (the transport frame of each program switch). The session's Gain
lane steps from -24 dB to 0 dB at 1 s of the timeline: that step, found in
the recording, lays the recording against the timeline.

Per change, against the steady output before it (0.9 s to 0.1 s before) and
after it (0.7 s to 1.4 s after):
  burst  a peak in the change's window (20 ms before to 600 ms after) more
         than 1 dB above the larger steady peak;
  gap    more than 50 ms at which the level (RMS of each millisecond) is
         60 dB under the steady one;
  click  a step between two samples more than twice the larger steady one;
  kink   a bend in the output: the input is a 1 kHz sine at 48 kHz, so the
         steady output repeats every 48 samples and x[n] - x[n-48] is
         near zero; a crossfade moves it smoothly, a kink makes it jump
         from one sample to the next. Its largest jump, in dB against the
         larger steady peak, is a kink when over -40 dB;
  xrun   an xrun from the change to the next one: within 300 ms of it
         (while a hand-over can run), or later (the steady output's).
For KIND "gain" it also lays the level against the drawn Gain lane.
"""
import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import schedule

RATE = schedule.RATE
MARK = schedule.MARK
MS = RATE // 1000
PERIOD = 48  # samples of the 1 kHz input
NEAR_MS = 300  # a hand-over (fresh start, warm-up, crossfade) is over by then


def level_db(a):
    return 20.0 * np.log10(np.maximum(a, 1e-12))


def envelope(x):
    """The level of each millisecond (the peak of a sine of that RMS)."""
    n = len(x) // MS
    return np.sqrt(2.0 * np.mean(x[:n * MS].reshape(n, MS) ** 2, axis=1))


def find_mark(env):
    """The millisecond at which the Gain lane's step to 0 dB is heard."""
    loud = np.flatnonzero(env > 0.05)
    if len(loud) == 0:
        raise SystemExit("no sound in the recording")
    start = loud[0]
    ref = np.median(env[start:start + 200])
    drop = start + np.flatnonzero(env[start:] < 0.3 * ref)[0]
    return drop + np.flatnonzero(env[drop:] > 0.5 * ref)[0]


def program_times(log_path):
    """The transport times of the program switches, as the host made them."""
    out = []
    with open(log_path) as f:
        for line in f:
            w = line.split()
            if w and w[0] == "program":
                out.append((int(w[-1]) / RATE, "> " + " ".join(w[1:-1])))
    return out


def window(x, t0, t1):
    a, b = max(0, int(t0 * RATE)), min(len(x), int(t1 * RATE))
    return x[a:b]


def longest_run(mask):
    best = run = 0
    for m in mask:
        run = run + 1 if m else 0
        best = max(best, run)
    return best


def judge(x, at, xruns, next_at):
    """What one change at recording time `at` (seconds) sounds like."""
    before = window(x, at - 0.9, at - 0.1)
    after = window(x, at + 0.7, at + 1.4)
    change = window(x, at - 0.02, at + 0.6)
    steady_peak = max(np.max(np.abs(before)), np.max(np.abs(after)))
    steady_step = max(np.max(np.abs(np.diff(before))), np.max(np.abs(np.diff(after))))
    steady_level = min(np.median(envelope(before)), np.median(envelope(after)))
    peak = np.max(np.abs(change))
    step = np.max(np.abs(np.diff(change)))
    a = max(0, int((at - 0.02) * RATE))
    periodic = x[a:a + len(change)] - x[a - PERIOD:a - PERIOD + len(change)]
    kink = np.max(np.abs(np.diff(periodic)))
    quiet = envelope(change) < steady_level * 10 ** (-60 / 20)
    return {
        "peak_db": float(level_db(peak) - level_db(steady_peak)),
        "step_x": float(step / steady_step),
        "kink_db": float(level_db(kink) - level_db(steady_peak)),
        "gap_ms": longest_run(quiet),
        "xruns": [round((r - at) * 1000) for r in xruns if at <= r < next_at],
    }


def main():
    prefix, kind = sys.argv[1], sys.argv[2]
    raw = np.fromfile(prefix + ".f32", dtype=np.float32).reshape(-1, 2)
    x = raw[:, 0].astype(np.float64)
    env = envelope(x)
    mark_ms = find_mark(env)
    offset = mark_ms / 1000.0 - MARK  # recording time = timeline time + offset
    xruns = []
    with open(prefix + ".xrun") as f:
        xruns = [int(line.split()[0]) / RATE for line in f if line.strip()]
    changes = program_times(prefix + ".log") if schedule.programs(kind) else schedule.changes(kind)
    print(f"{prefix}: {len(x) / RATE:.1f} s recorded, mark at {mark_ms / 1000:.3f} s, "
          f"{len(xruns)} xruns in all")
    rows = []
    for i, (t, what) in enumerate(changes):
        at = t + offset
        next_at = changes[i + 1][0] + offset if i + 1 < len(changes) else at + 1.5
        r = judge(x, at, xruns, next_at)
        r["what"] = what
        r["t"] = t
        rows.append(r)
    kinds = sorted(set(r["what"] for r in rows))
    for k in kinds:
        sel = [r for r in rows if r["what"] == k]
        bursts = [r for r in sel if r["peak_db"] > 1.0]
        gaps = [r for r in sel if r["gap_ms"] > 50]
        clicks = [r for r in sel if r["step_x"] > 2.0]
        kinks = [r for r in sel if r["kink_db"] > -40.0]
        with_xrun = [r for r in sel if r["xruns"]]
        near = [r for r in with_xrun if min(r["xruns"]) <= NEAR_MS]
        print(f"  {k:>14}: {len(sel)} changes, xrun within {NEAR_MS} ms in {len(near)} (later in {len(with_xrun) - len(near)}), burst {len(bursts)}, "
              f"gap {len(gaps)}, click {len(clicks)}, kink {len(kinks)}; worst peak "
              f"{max(r['peak_db'] for r in sel):+.2f} dB, step x{max(r['step_x'] for r in sel):.2f}, "
              f"kink {max(r['kink_db'] for r in sel):+.1f} dB, longest quiet {max(r['gap_ms'] for r in sel)} ms")
        for r in with_xrun:
            print(f"      xrun at {r['t']:.2f} s: {r['xruns']} ms after the change")
        for r in sel:
            if r in bursts or r in gaps or r in clicks or r in kinks:
                print(f"      at {r['t']:.2f} s: peak {r['peak_db']:+.2f} dB, step x{r['step_x']:.2f}, "
                      f"kink {r['kink_db']:+.1f} dB, quiet {r['gap_ms']} ms")
    loose = [r for r in xruns if not any(
        c[0] + offset <= r < (changes[i + 1][0] + offset if i + 1 < len(changes) else 1e9)
        for i, c in enumerate(changes))]
    if loose:
        print(f"  xruns away from the changes at {[round(r, 2) for r in loose]} s")
    if kind == "gain":
        t = (np.arange(len(env)) + 0.5) / 1000.0 - offset
        ref = np.median(env[mark_ms + 300:mark_ms + 1800])
        dev = level_db(env) - level_db(ref) - schedule.gain_lane_db(t)
        for tc, what in changes:
            m = (t >= tc - 1.2) & (t < tc + 1.2)
            d = dev[m]
            worst = np.argmax(np.abs(d))
            rel = t[m][worst] - tc
            late = (t >= tc) & (t < tc + 0.3)
            print(f"    Gain lane across {what} at {tc:.1f} s: off by at most {d[worst]:+.2f} dB "
                  f"({rel * 1000:+.0f} ms from the change), in the 300 ms after it "
                  f"{np.max(np.abs(dev[late])):.2f} dB; level steps within 1 ms up to "
                  f"{np.max(np.abs(np.diff(level_db(env[m])))):.2f} dB")


if __name__ == "__main__":
    main()
