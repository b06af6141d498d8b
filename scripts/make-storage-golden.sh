#!/usr/bin/env bash
# Writes tests/daemon/data/drive_storage.golden: the description of what the drive daemon of the given
# commit stores for the fixed workload of tests/daemon/tst_drivestorage.cpp, which every later daemon must
# store alike. Without a commit it is the one the golden was made from, before the daemon's work on speed;
# a change of the stored format made on purpose passes the commit that holds it (HEAD, say).
#
# The commit is checked out in a worktree of its own (KELVARA_GOLDEN_SOURCE, by default
# build-storage-golden/source; an existing one must be at that commit) and only its daemon program is built
# there, in its folder build/. The test program is built in this tree's test build (KELVARA_TEST_BUILD, by
# default build-tests, configured as scripts/test.sh configures it when missing) and run three times against
# that daemon: the three descriptions must agree before one becomes the golden.
set -euo pipefail
cd "$(dirname "$0")/.."
reference=b8bd88196da97d63728f1bfe9df1d1870c6679f2
commit=$(git rev-parse --verify "${1:-$reference}^{commit}")
source=${KELVARA_GOLDEN_SOURCE:-build-storage-golden/source}
test_build=${KELVARA_TEST_BUILD:-build-tests}
jobs=${KELVARA_GOLDEN_JOBS:-$(nproc)}
golden=tests/daemon/data/drive_storage.golden
# The test build's options (scripts/test.sh): the daemon of the commit is built the same way.
options=(-DCMAKE_BUILD_TYPE=Debug -DKELVARA_SANITIZE=ON -DKELVARA_BUILD_BENCH=OFF -DKELVARA_BUILD_SCREENSHOTS=OFF
    -DKELVARA_UNITY_BUILD=ON -DKELVARA_LINKER=lld -DCMAKE_CXX_FLAGS_DEBUG=-g1)
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)

if [[ -e "$source" ]]; then
    at=$(git -C "$source" rev-parse HEAD)
    [[ "$at" == "$commit" ]] || {
        echo "$source is at $at, not at $commit: remove it (git worktree remove) or name another" \
            "with KELVARA_GOLDEN_SOURCE" >&2
        exit 1
    }
else
    git worktree add --detach "$source" "$commit"
fi
cmake -S "$source" -B "$source/build" "${generator[@]}" "${options[@]}" -DKELVARA_BUILD_TESTS=OFF >/dev/null
cmake --build "$source/build" -j "$jobs" --target encrypted
daemon=$(cd "$source/build/daemon_exe" && pwd)/encrypted

[[ -f "$test_build/CMakeCache.txt" ]] || cmake -S . -B "$test_build" "${generator[@]}" "${options[@]}" >/dev/null
cmake --build "$test_build" -j "$jobs" --target daemon_tst_drivestorage
program=$(cd "$test_build/tests/daemon" && pwd)/daemon_tst_drivestorage

work=$(mktemp -d "${TMPDIR:-/tmp}/kelvara-storage-golden.XXXXXX")
trap 'rm -rf "$work"' EXIT
for run in 1 2 3; do
    KELVARA_STORAGE_DAEMON=$daemon KELVARA_STORAGE_DESCRIPTION_OUT=$work/run$run.txt \
        bash tests/run_isolated.sh "$program" >"$work/run$run.log" 2>&1 ||
        { cat "$work/run$run.log"; echo "the workload failed under $daemon" >&2; exit 1; }
done
for run in 2 3; do
    diff -u "$work/run1.txt" "$work/run$run.txt" >&2 ||
        { echo "two runs described the storage differently: the description is not deterministic" >&2; exit 1; }
done
{
    echo "# What the drive daemon of commit $commit stores for the workload of tst_drivestorage.cpp."
    echo "# Made by scripts/make-storage-golden.sh; lines starting with # are not compared."
    cat "$work/run1.txt"
} >"$golden"
git diff --stat -- "$golden"
echo "wrote $golden"
