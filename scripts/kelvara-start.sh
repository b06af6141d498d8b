#!/usr/bin/env bash
# Starts Kelvara as scripts/run.sh does, without building it. The build puts this script beside the program as
# "kelvara-start" (with local-service.sh), and the desktop's autostart entry and the file managers' share-link
# actions run it:
#   - when the client's settings select the local service ("server=CUSTOM" under [net]), it starts the local
#     service of this build (or uses the one that runs) and lets the client trust its CA through SSL_CERT_FILE;
#   - then it runs the client with its own arguments (a second start hands them over to the running one);
#   - a local service that this start began stops when the client ends, unless another Kelvara still uses it:
#     then it stops after the last of them.
set -uo pipefail
here=$(cd "$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")" && pwd)
source "$here/local-service.sh"

if [[ "$(local_service_selected_server)" == CUSTOM ]]; then
    status=0
    local_service_start "$here/kelvara-local-service" || status=$?
    if ((status == 0)); then
        trap local_service_stop_when_unused EXIT
    elif ((status != 3)); then
        exit "$status"
    fi
    export SSL_CERT_FILE="$local_service_bundle"
fi

status=0
"$here/Kelvara" "$@" || status=$?
exit "$status"
