#!/usr/bin/env python3
"""Runs the kill sweeps of the test build at every call, not at the few points the suite takes.

The suite kills the client, the converting client and the drive daemon at a few calls of each kind spread
over a series; killed at every one, the sweeps take about an hour and a half of one core. This runs each
sweep test of build-tests/ (as ctest registered it, with its environment) in slices side by side, and
prints for each test the calls of its kind and whether every slice passed.

Run inside the private keyring session the tests need:
    bash scripts/with-keyring.sh python3 scripts/kill-sweeps.py [--jobs N] [--build build-tests] [name part ...]
Each slice's output goes to <build>/kill-sweeps/<test>.<slice>.log.
"""
import argparse
import concurrent.futures
import json
import os
import re
import subprocess
import sys

SWEEPS = re.compile(r"killsweep")


def registered_tests(build):
    listing = subprocess.run(["ctest", "--test-dir", build, "--show-only=json-v1"], check=True,
                             capture_output=True, text=True).stdout
    return {test["name"]: test for test in json.loads(listing)["tests"] if SWEEPS.search(test["name"])}


def environment_of(test):
    environment = dict(os.environ)
    for prop in test.get("properties", []):
        if prop["name"] == "ENVIRONMENT":
            for entry in prop["value"]:
                name, value = entry.split("=", 1)
                environment[name] = value
    return environment


def run_slice(test, index, count, logs):
    environment = environment_of(test)
    environment["KELVARA_KILL_SWEEP_EVERY"] = "1"
    environment["KELVARA_KILL_SWEEP_SLICE"] = f"{index}/{count}"
    # A slice's functions run far longer than the suite's time-out allows for.
    environment["QTEST_FUNCTION_TIMEOUT"] = str(4 * 3600 * 1000)
    log = os.path.join(logs, f"{test['name']}.{index}.log")
    # -maxwarnings 0: Qt Test stops printing after 2,000 messages, and a slice prints far more.
    with open(log, "w") as out:
        code = subprocess.call(test["command"] + ["-maxwarnings", "0"], env=environment, stdout=out,
                               stderr=subprocess.STDOUT)
    with open(log, errors="replace") as read:
        text = read.read()
    # Each kill checked prints a line "killed ... <n> of <calls> ... nothing lost".
    checked = [line for line in text.splitlines() if re.search(r"killed .*nothing lost(?! failed)", line)]
    calls = sorted({found for line in checked for found in re.findall(r" of (\d+)", line)}, key=int)
    killed = len(checked)
    return test["name"], index, code, killed, calls


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default="build-tests")
    parser.add_argument("--jobs", type=int, default=max(1, (os.cpu_count() or 2) - 2))
    parser.add_argument("names", nargs="*", help="run only the tests whose name holds one of these")
    arguments = parser.parse_args()
    tests = registered_tests(arguments.build)
    chosen = [name for name in sorted(tests) if not arguments.names or any(n in name for n in arguments.names)]
    if not chosen:
        sys.exit("no kill sweep test registered in " + arguments.build)
    logs = os.path.join(arguments.build, "kill-sweeps")
    os.makedirs(logs, exist_ok=True)
    # As many slices of each test as the jobs, so that the long ones spread over every core.
    slices = [(tests[name], index, arguments.jobs) for name in chosen for index in range(arguments.jobs)]
    results = {}
    with concurrent.futures.ThreadPoolExecutor(arguments.jobs) as pool:
        for name, index, code, killed, calls in pool.map(lambda s: run_slice(*s, logs), slices):
            entry = results.setdefault(name, {"failed": [], "killed": 0, "calls": set()})
            entry["killed"] += killed
            entry["calls"].update(calls)
            if code != 0:
                entry["failed"].append(index)
    failed = False
    for name in chosen:
        entry = results[name]
        verdict = "passed" if not entry["failed"] else "FAILED in slices " + ", ".join(map(str, entry["failed"]))
        failed = failed or bool(entry["failed"])
        calls = "/".join(sorted(entry["calls"], key=int)) or "?"
        print(f"{name:52} calls {calls:>5}  kills checked {entry['killed']:>4}  {verdict}")
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
