#!/usr/bin/env bash
# Installs what is missing, builds the programs, makes the client use the local service unless its settings name
# another server, and starts Kelvara through build/bin/kelvara-start (scripts/kelvara-start.sh), as the desktop's
# autostart entry does: the local service first, then the client. The local service stops when Kelvara ends,
# unless another Kelvara still uses it (see scripts/local-service.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELVARA_BUILD_TESTS=OFF
source scripts/local-service.sh
local_service_select_server
exec build/bin/kelvara-start "$@"
