#!/usr/bin/env bash
# The user's local service: the program kelvara-local-service over its data folder, which keeps the
# certificates and the accounts with their safes, files and passwords across starts.
#
#   local-service.sh start PROGRAM   prepares the folder (prints a new account's password once), writes the CA
#                                    bundle for the client and starts PROGRAM (build/bin/kelvara-local-service)
#                                    in the background; exits 3 when a local service of this folder runs already
#   local-service.sh stop            stops the local service started from this folder
#   local-service.sh select-server   makes the client use the built-in "CUSTOM" server, https://127.0.0.1:8443,
#                                    unless the client's settings already name a server

# The folder is $XDG_DATA_HOME/kelvara-local-service (~/.local/share/kelvara-local-service); the client trusts
# the service's CA through the bundle "ca-bundle.pem" there, named by SSL_CERT_FILE. The port is
# KELVARA_LOCAL_SERVICE_PORT (the "CUSTOM" server of the client names 8443, the default).
# Sourced, the script only defines the functions and variables below.

local_service_folder="${XDG_DATA_HOME:-$HOME/.local/share}/kelvara-local-service"
local_service_bundle="$local_service_folder/ca-bundle.pem"
local_service_log="$local_service_folder/service.log"
local_service_pid_file="$local_service_folder/service.pid"
local_service_port="${KELVARA_LOCAL_SERVICE_PORT:-8443}"
# QSettings' file for the organisation "Halvorn" and the application "kelvara" (resources/config.json).
client_settings_file="${XDG_CONFIG_HOME:-$HOME/.config}/Halvorn/kelvara.conf"

# The pid of the local service of this folder while it runs; fails otherwise.
local_service_running_pid() {
    local pid
    pid=$(cat "$local_service_pid_file" 2>/dev/null) || return 1
    [[ "$pid" =~ ^[0-9]+$ && -r "/proc/$pid/cmdline" ]] || return 1
    # The pid file may outlive its process, and the number may since belong to another program.
    tr '\0' '\n' 2>/dev/null <"/proc/$pid/cmdline" | grep -qxF -- "$local_service_folder" || return 1
    echo "$pid"
}

local_service_start() {
    local program=$1 pid
    if pid=$(local_service_running_pid); then
        echo "The local service runs already (pid $pid, log $local_service_log)."
        return 3
    fi
    # The folder, the bundle, the log and the pid file are the user's alone (the service keeps its own
    # files so whatever the mask); the caller's own mask stays as it is.
    (
        umask 077
        "$program" --data "$local_service_folder" --prepare-only || exit 1
        local system_bundle=/etc/ssl/certs/ca-certificates.crt
        { [[ -r "$system_bundle" ]] && cat "$system_bundle"; cat "$local_service_folder/certificates/ca.pem"; } \
            >"$local_service_bundle.new" && mv "$local_service_bundle.new" "$local_service_bundle" &&
            : >"$local_service_log"
    ) || return 1

    (umask 077 && exec "$program" --data "$local_service_folder" --port "$local_service_port") \
        >"$local_service_log" 2>&1 &
    pid=$!
    (umask 077 && echo "$pid" >"$local_service_pid_file")
    for _ in $(seq 100); do
        if grep -q '^Listening on' "$local_service_log"; then
            echo "Local service: $(grep -m1 '^Listening on' "$local_service_log" | cut -d';' -f1 | cut -c14-)" \
                "(pid $pid, log $local_service_log)"
            return 0
        fi
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    echo "The local service did not start; its log ($local_service_log) ends with:" >&2
    tail -n 5 "$local_service_log" >&2
    kill "$pid" 2>/dev/null || true
    rm -f "$local_service_pid_file"
    return 1
}

local_service_stop() {
    local pid
    if pid=$(local_service_running_pid); then
        kill "$pid" 2>/dev/null || true
        for _ in $(seq 50); do
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.1
        done
        kill -KILL "$pid" 2>/dev/null || true
    fi
    rm -f "$local_service_pid_file"
}

# Whether a Kelvara of this user still uses the local service: a client process that trusts its CA.
local_service_has_clients() {
    local proc exe
    for proc in /proc/[0-9]*; do
        exe=$(readlink "$proc/exe" 2>/dev/null) || continue
        # A program rebuilt while it runs is named "... (deleted)".
        exe=${exe% (deleted)}
        [[ "${exe##*/}" == Kelvara ]] || continue
        grep -qxzF -- "SSL_CERT_FILE=$local_service_bundle" "$proc/environ" 2>/dev/null && return 0
    done
    return 1
}

# Stops the local service once no client uses it: at once, or, while another Kelvara still runs (one that this
# start handed over to), from the background after the last of them has ended.
local_service_stop_when_unused() {
    if ! local_service_has_clients; then
        local_service_stop
        return 0
    fi
    echo "The local service keeps running for the Kelvara that still runs, and stops after it."
    (
        trap '' HUP
        while local_service_has_clients; do sleep 1; done
        local_service_stop
    ) </dev/null >/dev/null 2>&1 &
    disown
}

# The server the client's settings select ("server" under [net]), empty when they name none.
local_service_selected_server() {
    [[ -e "$client_settings_file" ]] || return 0
    awk '/^\[/ { group = $0 } group == "[net]" && /^server=/ { sub(/^server=/, ""); print; exit }' \
        "$client_settings_file"
}

# Adds "server=CUSTOM" to the [net] group of the settings ("net/server"), creating group or file as needed.
local_service_select_server() {
    local file=$client_settings_file
    if [[ ! -e "$file" ]]; then
        mkdir -p "$(dirname "$file")"
        (umask 077 && printf '[net]\nserver=CUSTOM\n' >"$file")
        return 0
    fi
    local selected
    selected=$(local_service_selected_server)
    if [[ -n "$selected" ]]; then
        [[ "$selected" == CUSTOM ]] ||
            echo "Kelvara keeps the server \"$selected\"; for the local service set server=CUSTOM under [net] in $file."
        return 0
    fi
    # Rewritten in place, so the file keeps its mode.
    local updated
    updated=$(awk '{ print } $0 == "[net]" && !done { print "server=CUSTOM"; done = 1 }
                   END { if (!done) printf "\n[net]\nserver=CUSTOM\n" }' "$file") || return 1
    printf '%s\n' "$updated" >"$file"
}

if [[ "${BASH_SOURCE[0]}" == "$0" ]]; then
    # As strict as run.sh, which sources the functions.
    set -euo pipefail
    case "${1:-}" in
    start) local_service_start "${2:?the kelvara-local-service program}" ;;
    stop) local_service_stop ;;
    select-server) local_service_select_server ;;
    *)
        echo "usage: $0 start PROGRAM | stop | select-server" >&2
        exit 2
        ;;
    esac
fi
