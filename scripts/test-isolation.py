#!/usr/bin/env python3
"""Runs every test program of a build in shuffled order and every test alone.

A test that passes only in company (it needs what an earlier test left, or
breaks when one runs before it) passes the normal run by luck of the order.
This script runs each test program as CTest does (command, environment and
folder of its CTest entries, the shards of a program joined into one run),
first whole with --gtest_shuffle for each seed given, then once per test
with --gtest_filter naming that test alone. Each run gets an empty settings
folder (XDG_CONFIG_HOME) of its own under the build's tests/home. Programs that need a display get the
one this script runs on: without one it starts itself again under xvfb-run,
as CTest runs are; the programs that take an X server of their own
(support/own-display) still do.

Usage: scripts/test-isolation.py [options] [BUILD_DIR]   (default build/release)
  -j N            runs side by side (default 2)
  --seeds S,S,..  shuffle seeds (default 1,2,3)
  -R REGEX        only the CTest entries whose name matches
  --no-shuffle    skip the shuffled runs
  --no-alone      skip the runs of single tests
  --timeout S     seconds one run may take (default 900)
Failed runs leave their output in BUILD_DIR/isolation/; the exit status is
1 when any run failed. It takes long (every test program several times,
every test in a process of its own): it is not part of CI.
"""
import argparse
import concurrent.futures
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

SHARD_VARIABLES = ("GTEST_TOTAL_SHARDS", "GTEST_SHARD_INDEX")


def parse_arguments():
    parser = argparse.ArgumentParser(add_help=True, description=__doc__.split("\n")[0])
    parser.add_argument("build_dir", nargs="?", default="build/release")
    parser.add_argument("-j", type=int, default=2, dest="jobs")
    parser.add_argument("--seeds", default="1,2,3")
    parser.add_argument("-R", dest="regex", default="")
    parser.add_argument("--no-shuffle", action="store_true")
    parser.add_argument("--no-alone", action="store_true")
    parser.add_argument("--timeout", type=float, default=900.0)
    return parser.parse_args()


def ensure_display():
    """Starts this script again under xvfb-run when no display is set."""
    if os.environ.get("DISPLAY") or os.environ.get("DAX_ISOLATION_NO_XVFB"):
        return
    if not shutil.which("xvfb-run"):
        print("no DISPLAY and no xvfb-run: tests that need a display will fail", file=sys.stderr)
        return
    os.environ["DAX_ISOLATION_NO_XVFB"] = "1"
    command = ["xvfb-run", "-a", "-s", "-screen 0 1920x1080x24", sys.executable] + sys.argv
    os.execvp(command[0], command)


def ctest_entries(build_dir):
    """The CTest entries of the build: name, command, environment, folder."""
    listing = subprocess.run(["ctest", "--show-only=json-v1"], cwd=build_dir, capture_output=True, text=True,
                             check=True)
    entries = []
    for test in json.loads(listing.stdout)["tests"]:
        if "command" not in test:
            print(f"{test['name']}: no program built, left out", file=sys.stderr)
            continue
        properties = {p["name"]: p["value"] for p in test.get("properties", [])}
        entries.append({
            "name": test["name"],
            "command": test["command"],
            "environment": properties.get("ENVIRONMENT", []),
            "folder": properties.get("WORKING_DIRECTORY", build_dir),
        })
    return entries


def programs_of(entries, regex):
    """One run description per program and filter: the shards of a program
    (which differ only in their shard variables and settings folder) become
    one."""
    programs = {}
    for entry in entries:
        if regex and not re.search(regex, entry["name"]):
            continue
        environment = [v for v in entry["environment"]
                       if v.split("=", 1)[0] not in SHARD_VARIABLES + ("XDG_CONFIG_HOME",)]
        key = (tuple(entry["command"]), tuple(environment), entry["folder"])
        if key not in programs:
            sharded = any(v.split("=", 1)[0] in SHARD_VARIABLES for v in entry["environment"])
            name = re.sub(r"-\d+$", "", entry["name"]) if sharded else entry["name"]
            programs[key] = {"name": name, "command": list(entry["command"]), "environment": environment,
                             "folder": entry["folder"]}
    return list(programs.values())


def run(program, arguments, timeout, homes):
    """Runs the program with the extra arguments; (status, output, seconds)."""
    environment = dict(os.environ)
    for variable in program["environment"]:
        name, _, value = variable.partition("=")
        environment[name] = value
    for name in SHARD_VARIABLES:
        environment.pop(name, None)
    home = tempfile.mkdtemp(prefix="home-", dir=homes)
    environment["XDG_CONFIG_HOME"] = home
    start = time.monotonic()
    try:
        done = subprocess.run(program["command"] + arguments, cwd=program["folder"], env=environment,
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=timeout)
        status, output = done.returncode, done.stdout.decode(errors="replace")
    except subprocess.TimeoutExpired as expired:
        status = "timeout"
        output = (expired.stdout or b"").decode(errors="replace")
    finally:
        shutil.rmtree(home, ignore_errors=True)
    return status, output, time.monotonic() - start


def listed_tests(output):
    """The full test names of a --gtest_list_tests output."""
    names, suite = [], None
    for line in output.splitlines():
        if not line.strip() or line.startswith("["):
            continue
        if not line.startswith(" "):
            suite = line.split("#")[0].strip()
        elif suite:
            names.append(suite + line.split("#")[0].strip())
    return names


def alone_ran_one(output):
    # A name that no longer matches runs nothing and passes: that is a
    # failure of the run, not of the test.
    return re.search(r"^\[==========\] Running 1 test from", output, re.MULTILINE) is not None


def main():
    options = parse_arguments()
    build_dir = os.path.abspath(options.build_dir)
    ensure_display()
    seeds = [int(s) for s in options.seeds.split(",") if s.strip()]
    logs = os.path.join(build_dir, "isolation")
    shutil.rmtree(logs, ignore_errors=True)
    os.makedirs(logs)
    # Under the build's tests/home, as CTest's settings folders are (a test
    # checks that it runs with one of those).
    os.makedirs(os.path.join(build_dir, "tests", "home"), exist_ok=True)
    homes = tempfile.mkdtemp(prefix="isolation-", dir=os.path.join(build_dir, "tests", "home"))
    start = time.monotonic()
    programs = programs_of(ctest_entries(build_dir), options.regex)
    failures = []
    counts = {"shuffled": 0, "alone": 0}

    def record(kind, program, what, status, output):
        ok = status == 0 and (kind != "alone" or alone_ran_one(output))
        counts[kind] += 1
        if ok:
            return
        log = os.path.join(logs, re.sub(r"[^A-Za-z0-9_.-]", "_", f"{program['name']}-{kind}-{what}") + ".log")
        with open(log, "w") as f:
            f.write(output)
        failures.append((program["name"], kind, what, status, log, output))
        print(f"FAILED {program['name']} {kind} {what} (status {status}): {log}", flush=True)

    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, options.jobs)) as pool:
        pending = {}
        for program in programs:
            if not options.no_shuffle:
                for seed in seeds:
                    arguments = ["--gtest_shuffle", f"--gtest_random_seed={seed}"]
                    future = pool.submit(run, program, arguments, options.timeout, homes)
                    pending[future] = ("shuffled", program, f"seed {seed}")
            if not options.no_alone:
                future = pool.submit(run, program, ["--gtest_list_tests"], options.timeout, homes)
                pending[future] = ("list", program, "")
        while pending:
            done, _ = concurrent.futures.wait(pending, return_when=concurrent.futures.FIRST_COMPLETED)
            for future in done:
                kind, program, what = pending.pop(future)
                status, output, seconds = future.result()
                if kind == "list":
                    if status != 0:
                        record("alone", program, "listing", status, output)
                        continue
                    tests = listed_tests(output)
                    print(f"{program['name']}: {len(tests)} tests to run alone", flush=True)
                    for test in tests:
                        alone = pool.submit(run, program, [f"--gtest_filter={test}"], options.timeout, homes)
                        pending[alone] = ("alone", program, test)
                    continue
                if kind == "shuffled":
                    print(f"{program['name']} shuffled, {what}: {'ok' if status == 0 else 'FAILED'} "
                          f"({seconds:.0f} s)", flush=True)
                record(kind, program, what, status, output)

    shutil.rmtree(homes, ignore_errors=True)
    wall = time.monotonic() - start
    print()
    for name, kind, what, status, log, output in failures:
        print(f"=== {name} {kind} {what} (status {status}, {log})")
        failed = [line for line in output.splitlines() if line.startswith("[  FAILED  ]")]
        print("\n".join(failed[:20] or output.splitlines()[-20:]))
    print(f"\n{len(programs)} programs; {counts['shuffled']} shuffled runs (seeds {','.join(map(str, seeds))}); "
          f"{counts['alone']} tests alone; {len(failures)} failed; {wall:.0f} s")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
