#!/usr/bin/env bash
# Installs what is missing, builds the programs and starts Kelvara.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELVARA_BUILD_TESTS=OFF
exec ./build/bin/Kelvara "$@"
