#!/usr/bin/env bash
# Runs one test program with its own HOME and XDG folders, removed afterwards. Inside a keyring session
# (scripts/with-keyring.sh) each program also gets a D-Bus session and keyring of its own: test programs
# running in parallel would otherwise write and remove the same credential entries under each other.
set -u
sandbox=$(mktemp -d "${TMPDIR:-/tmp}/kelvara-test.XXXXXX")
trap 'rm -rf "$sandbox"' EXIT
export HOME="$sandbox/home"
export XDG_CONFIG_HOME="$sandbox/config"
export XDG_CACHE_HOME="$sandbox/cache"
export XDG_DATA_HOME="$sandbox/data"
export XDG_RUNTIME_DIR="$sandbox/runtime"
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
cd "$sandbox"
if [[ -n "${KELVARA_PRIVATE_BUS:-}" ]]; then
    keyring_script=$(cd "$(dirname "$0")/../scripts" && pwd)/with-keyring.sh
    env -u KELVARA_PRIVATE_BUS bash "$keyring_script" "$@"
    exit
fi
"$@"
