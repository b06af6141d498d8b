#!/usr/bin/env bash
# Installs what is missing, builds the programs, makes the client use the local service unless its settings name
# another server, and starts Kelvara through build/bin/kelvara-start (scripts/kelvara-start.sh), as the desktop's
# autostart entry does: the local service first, then the client. The local service stops when Kelvara ends,
# unless another Kelvara still uses it (see scripts/local-service.sh).
#
# KELVARA_BUILD_DIR=FOLDER starts the programs of a build that exists (such as the test build) as they are: nothing
# is installed or built then.
set -euo pipefail
cd "$(dirname "$0")/.."
if [[ -n "${KELVARA_BUILD_DIR:-}" ]]; then
    build_dir=$KELVARA_BUILD_DIR
    if [[ ! -x "$build_dir/bin/kelvara-start" ]]; then
        echo "run.sh: $build_dir/bin/kelvara-start is missing: KELVARA_BUILD_DIR names no build of Kelvara" >&2
        exit 1
    fi
else
    build_dir=build
    bash scripts/install-deps.sh
    bash scripts/build.sh "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELVARA_BUILD_TESTS=OFF
fi
source scripts/local-service.sh
local_service_select_server
exec "$build_dir/bin/kelvara-start" "$@"
