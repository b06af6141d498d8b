#!/usr/bin/env bash
# Installs what is missing, builds the programs, starts the local service and then Kelvara; the local
# service stops when Kelvara ends (see scripts/local-service.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELVARA_BUILD_TESTS=OFF
source scripts/local-service.sh
status=0
local_service_start build/bin/kelvara-local-service || status=$?
if ((status == 0)); then
    trap local_service_stop EXIT
elif ((status != 3)); then
    exit "$status"
fi
local_service_select_server
SSL_CERT_FILE="$local_service_bundle" ./build/bin/Kelvara "$@"
