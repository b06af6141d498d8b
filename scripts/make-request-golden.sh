#!/usr/bin/env bash
# Writes tests/sync/data/sync_requests.golden anew: the record of requests of tests/sync/tst_syncrequests.cpp as
# the client of an older commit sends them (by default the last one before the sync speed work). The test of
# this tree is copied into a worktree of that commit, built there as scripts/test.sh builds, and run twice in
# its writing mode; the two records must be alike.
#
# Usage: scripts/make-request-golden.sh [commit]
#   KELVARA_GOLDEN_TREE  the worktree of the commit (default: wt-before-sync beside this repository); made when
#                        missing, and left in place with its build folder for the next time
#   KELVARA_GOLDEN_JOBS  build jobs (default 8)
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
commit=${1:-b8bd88196da97d63728f1bfe9df1d1870c6679f2}
tree=${KELVARA_GOLDEN_TREE:-$(dirname "$repo")/wt-before-sync}
jobs=${KELVARA_GOLDEN_JOBS:-8}
golden=$repo/tests/sync/data/sync_requests.golden

wanted=$(git -C "$repo" rev-parse --verify "$commit^{commit}")
if [[ ! -d $tree ]]; then
    git -C "$repo" worktree add --detach "$tree" "$wanted"
fi
present=$(git -C "$tree" rev-parse HEAD)
if [[ $present != "$wanted" ]]; then
    echo "make-request-golden: $tree is at $present, not at $wanted" >&2
    exit 1
fi

# The test of this tree, built in that tree's way; a commit that has the test already lists it.
cp "$repo/tests/sync/tst_syncrequests.cpp" "$tree/tests/sync/"
cp "$repo/tests/GoldenText.h" "$tree/tests/"
if ! grep -q sync_tst_syncrequests "$tree/tests/sync/CMakeLists.txt"; then
    cat >>"$tree/tests/sync/CMakeLists.txt" <<'EOF'
# Added by scripts/make-request-golden.sh: the record of requests over the fake, with a real login.
if(TARGET sync_tst_syncrequests)
    target_link_libraries(sync_tst_syncrequests PRIVATE kelvara_fake_service_client kelvara_fake_service_login)
    target_include_directories(sync_tst_syncrequests PRIVATE "${CMAKE_SOURCE_DIR}/tests/db")
endif()
EOF
fi

generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
cmake -S "$tree" -B "$tree/build" "${generator[@]}" -DCMAKE_BUILD_TYPE=Debug -DKELVARA_SANITIZE=ON \
    -DKELVARA_BUILD_BENCH=OFF -DKELVARA_BUILD_SCREENSHOTS=OFF -DKELVARA_UNITY_BUILD=ON -DKELVARA_LINKER=lld \
    -DCMAKE_CXX_FLAGS_DEBUG=-g1 >/dev/null
cmake --build "$tree/build" -j "$jobs" --target sync_tst_syncrequests

records=$(mktemp -d "${TMPDIR:-/tmp}/request-golden.XXXXXX")
trap 'rm -rf "$records"' EXIT
for run in 1 2; do
    (cd "$tree/build" && KELVARA_SYNC_REQUESTS_OUT="$records/$run.txt" \
        bash "$tree/scripts/with-keyring.sh" ctest -R '^sync_tst_syncrequests$' --output-on-failure >"$records/$run.log" 2>&1) || {
        tail -n 60 "$records/$run.log" >&2
        echo "make-request-golden: the test failed at $wanted (run $run)" >&2
        exit 1
    }
done
if ! cmp -s "$records/1.txt" "$records/2.txt"; then
    diff "$records/1.txt" "$records/2.txt" | head -n 40 >&2
    echo "make-request-golden: two runs at $wanted wrote different records" >&2
    exit 1
fi

mkdir -p "$(dirname "$golden")"
{
    echo "# The requests of tests/sync/tst_syncrequests.cpp as the client of $wanted sends them."
    echo "# Written by scripts/make-request-golden.sh; lines starting with '#' are not compared."
    cat "$records/1.txt"
} >"$golden"
echo "make-request-golden: wrote $golden ($(grep -vc '^#' "$golden") lines)"
