#!/usr/bin/env bash
# Runs a command inside a private D-Bus session with an unlocked gnome-keyring Secret Service,
# which is stopped again when the command ends. The keyring lives in a temporary folder.
set -euo pipefail
if [[ -z "${KELVARA_PRIVATE_BUS:-}" ]]; then
    export KELVARA_PRIVATE_BUS=1
    exec dbus-run-session -- "$0" "$@"
fi

keyring_dir=$(mktemp -d "${TMPDIR:-/tmp}/kelvara-keyring.XXXXXX")
mkdir -m 700 "$keyring_dir/runtime"
keyring_pid=
stop_keyring() {
    if [[ -n "$keyring_pid" ]]; then
        kill "$keyring_pid" 2>/dev/null || true
        wait "$keyring_pid" 2>/dev/null || true
    fi
    rm -rf "$keyring_dir"
}
trap stop_keyring EXIT

# Only the daemon sees the temporary HOME and XDG folders; the command keeps its own.
printf '%s' "kelvara-test-keyring" | HOME="$keyring_dir" XDG_DATA_HOME="$keyring_dir/data" \
    XDG_RUNTIME_DIR="$keyring_dir/runtime" gnome-keyring-daemon --foreground --unlock --components=secrets \
    >"$keyring_dir/daemon.log" 2>&1 &
keyring_pid=$!

has_owner() {
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q 'boolean true'
}
for _ in $(seq 100); do
    has_owner && break
    kill -0 "$keyring_pid" 2>/dev/null || break
    sleep 0.1
done
if ! has_owner; then
    echo "with-keyring.sh: the Secret Service did not start" >&2
    cat "$keyring_dir/daemon.log" >&2
    exit 1
fi

status=0
"$@" || status=$?
exit "$status"
