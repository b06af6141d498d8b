#!/usr/bin/env bash
# Builds the fuzz programs of fuzz/ with clang-14's libFuzzer, AddressSanitizer and UBSan into
# build-fuzz/, and runs each for the given seconds (default 60), one after another. Each starts from
# the seeds fuzz/make_seeds.py writes, the corpus of earlier runs and the inputs of fuzz/regressions/.
# Exits non-zero at the first crash, leak, hang or over-large allocation; the input is left in
# build-fuzz/artifacts/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
bash scripts/install-deps.sh
build=build-fuzz
cmake -S . -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" -DKELVARA_SANITIZE=ON -DKELVARA_BUILD_FUZZ=ON -DKELVARA_BUILD_TESTS=OFF \
    -DKELVARA_BUILD_BENCH=OFF -DKELVARA_BUILD_SCREENSHOTS=OFF -DKELVARA_UNITY_BUILD=ON -DKELVARA_LINKER=lld >/dev/null
targets=(fuzz_service_json fuzz_http fuzz_pipe fuzz_storage fuzz_local_peers fuzz_settings fuzz_database)
cmake --build "$build" -j "${KELVARA_FUZZ_JOBS:-$(nproc)}" --target "${targets[@]}"
python3 fuzz/make_seeds.py "$build/seeds"
mkdir -p "$build/artifacts"
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=0
export LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# KELVARA_FUZZ_SEED fixes libFuzzer's random seed, so that a run can be repeated (CI does).
seed=()
[[ -n "${KELVARA_FUZZ_SEED:-}" ]] && seed=(-seed="$KELVARA_FUZZ_SEED")
for target in "${targets[@]}"; do
    corpus="$build/corpus/$target"
    mkdir -p "$corpus"
    inputs=("$corpus" "$build/seeds/$target")
    [[ -d fuzz/regressions/$target ]] && inputs+=("fuzz/regressions/$target")
    echo "== $target: $seconds s"
    # -timeout: one input taking longer is a hang; -rss_limit_mb and -malloc_limit_mb bound memory.
    "$build/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=1024 \
        "${seed[@]}" -print_final_stats=1 -artifact_prefix="$build/artifacts/$target-" "${inputs[@]}" \
        2>"$build/$target.log" ||
        { tail -n 60 "$build/$target.log"; echo "$target failed; see $build/$target.log"; exit 1; }
    grep -E '^(stat::number_of_executed_units|stat::peak_rss_mb)|cov: .* corp: ' "$build/$target.log" | tail -n 3
done
