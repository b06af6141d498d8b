#!/usr/bin/env bash
# Configures and builds into the folder given as first argument; further arguments go to CMake.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=$1
shift
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
cmake -S . -B "$build_dir" "${generator[@]}" "$@"
cmake --build "$build_dir" -j "$(nproc)"
