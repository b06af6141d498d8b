#!/usr/bin/env python3
"""Prints, for each test of the last ctest run that failed a run, the lines that tell why.

A failing Qt test can print thousands of log lines before the one that says what failed, and a run's log is
often read only from its end; this puts the verdicts last: the failed checks with their places, sanitizer
reports, time-outs, and the end of each failing program's output. A test that failed and then passed when
ctest ran it again is listed too, as flaky: it passed, but something in it or under it is not reliable.
"""
import re
import sys
from pathlib import Path

TELLING = re.compile(
    r"FAIL!|XPASS|^\s*Loc: |Totals: |QFATAL|ERROR: (Address|Leak|Thread|Memory)Sanitizer|SUMMARY: |"
    r"runtime error: |Direct leak|Indirect leak|^\s*#\d+ 0x|terminate called|Segmentation fault|"
    r"Received signal|Function time out|Timeout|did not|timed out"
)
MAX_TELLING_LINES = 60
TAIL_LINES = 25


def sections(log_text):
    """Yields (name, output lines, verdict) for each test in ctest's LastTest.log."""
    pattern = re.compile(
        r'^\d+/\d+ Test: (?P<name>\S+)\n.*?^Output:\n-+\n(?P<output>.*?)^<end of output>\n(?P<after>.*?)'
        r'(?=^\d+/\d+ Testing: |\Z)',
        re.S | re.M,
    )
    for match in pattern.finditer(log_text):
        after = match.group("after")
        said = [line for line in after.splitlines() if line.startswith("Test ") and not line.startswith("Test time")]
        verdict = "passed" if "Test Passed." in said else " ".join(said) or "no verdict"
        yield match.group("name"), match.group("output").splitlines(), verdict


def main():
    build_dir = Path(sys.argv[1] if len(sys.argv) > 1 else "build-tests")
    log = build_dir / "Testing" / "Temporary" / "LastTest.log"
    if not log.is_file():
        print(f"test-failures: no {log}", file=sys.stderr)
        return
    runs = {}
    for name, output, verdict in sections(log.read_text(errors="replace")):
        runs.setdefault(name, []).append((output, verdict))
    failed = {name: attempts for name, attempts in runs.items() if any(v != "passed" for _, v in attempts)}
    if not failed:
        return
    print("\n==================== Tests that failed a run, and why ====================")
    for name, attempts in failed.items():
        passed_later = attempts[-1][1] == "passed"
        print(f"\n---- {name}: " + ("FLAKY, failed and then passed when run again" if passed_later else "FAILED"))
        for output, verdict in attempts:
            if verdict == "passed":
                continue
            print(f"  -- a run that failed: {verdict}")
            telling = [line for line in output if TELLING.search(line)]
            for line in telling[:MAX_TELLING_LINES]:
                print(f"  {line}")
            if len(telling) > MAX_TELLING_LINES:
                print(f"  ... {len(telling) - MAX_TELLING_LINES} more such lines")
            print(f"  -- its last {TAIL_LINES} lines:")
            for line in output[-TAIL_LINES:]:
                print(f"  {line}")


if __name__ == "__main__":
    main()
