#!/usr/bin/env bash
# Installs what is missing, builds with AddressSanitizer and UBSan, and runs the whole test suite.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
# The test build leaves out the bench and screenshot programs, which no test runs, compiles each library's
# files as one unit (unity build), links with lld, and keeps line tables only (-g1): the sanitizers' stack
# traces still name file and line, but a debugger shows no local variables.
bash scripts/build.sh build-tests -DCMAKE_BUILD_TYPE=Debug -DKELVARA_SANITIZE=ON \
    -DKELVARA_BUILD_BENCH=OFF -DKELVARA_BUILD_SCREENSHOTS=OFF -DKELVARA_UNITY_BUILD=ON \
    -DKELVARA_LINKER=lld -DCMAKE_CXX_FLAGS_DEBUG=-g1
# The credential-store tests talk to a real Secret Service: a private D-Bus session and keyring.
# Many tests spend their time waiting on child processes, mounts and time-outs, so a small machine runs
# at least four at once; a larger one runs one per core, which keeps the timing tests' margins.
cores=$(nproc)
# A test that fails is run once more. One that then passes counts as passed but is listed below as flaky, with
# what its failed run printed: a rare crash at exit inside a system library should not hold back a landing, yet
# must not pass unseen. A test that fails twice fails the run.
status=0
bash scripts/with-keyring.sh ctest --test-dir build-tests --output-on-failure -j "$((cores < 4 ? 4 : cores))" \
    --repeat until-pass:2 "$@" || status=$?
# A failing test's verdict can hide among thousands of its log lines: say it again at the end.
python3 scripts/test-failures.py build-tests
exit "$status"
