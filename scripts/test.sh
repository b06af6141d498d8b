#!/usr/bin/env bash
# Installs what is missing, builds with AddressSanitizer and UBSan, and runs the whole test suite.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh build-tests -DCMAKE_BUILD_TYPE=Debug -DKELVARA_SANITIZE=ON
# The credential-store tests talk to a real Secret Service: a private D-Bus session and keyring.
bash scripts/with-keyring.sh ctest --test-dir build-tests --output-on-failure -j "$(nproc)" "$@"
