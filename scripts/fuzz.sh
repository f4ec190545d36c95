#!/usr/bin/env bash
# Builds the fuzz targets of tests/fuzz with clang (libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) in build/fuzz, writes their seed corpora, and runs every target
# for SECONDS seconds (default 600), several at once. New inputs grow build/fuzz/work/NAME;
# anything that crashes, hangs or trips a sanitizer is left in build/fuzz/findings/NAME, and
# the script then exits non-zero. Keep such an input under tests/fuzz/regressions/NAME once the
# fault is mended.
# Usage: scripts/fuzz.sh [SECONDS] [TARGET...]
# KELVO_FUZZ_JOBS sets how many targets run at once (half the processors by default);
# KELVO_FUZZ_WORK names a folder of fresh inputs to use instead of build/fuzz/work (it is
# emptied first: the short run of ./test.sh starts from the seeds every time); KELVO_WERROR=ON
# makes compiler warnings errors, as ./test.sh does.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
shift || true
build=build/fuzz
jobs=${KELVO_FUZZ_JOBS:-$(( $(nproc) / 2 > 0 ? $(nproc) / 2 : 1 ))}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang-14 \
  -DCMAKE_CXX_COMPILER=clang++-14 -DKELVO_FUZZ=ON -DKELVO_TESTS=OFF -DKELVO_WERROR="${KELVO_WERROR:-OFF}" >/dev/null
cmake --build "$build" -j"$(nproc)" >/dev/null
rm -rf "$build/corpus"
"$build/make-fuzz-corpus" "$build/corpus"
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for f in tests/fuzz/fuzz_*.cpp; do
    name=$(basename "$f" .cpp)
    targets+=("${name#fuzz_}")
  done
fi
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
work=${KELVO_FUZZ_WORK:-$build/work}
if [ -n "${KELVO_FUZZ_WORK:-}" ]; then
  rm -rf "$work"
fi
mkdir -p "$build/logs"
run_one() {
  local name=$1
  mkdir -p "$work/$name" "$build/findings/$name"
  cp -n "$build/corpus/$name"/* "$work/$name/" 2>/dev/null || true
  if "$build/fuzz_$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2560 -max_len=65536 \
      -print_final_stats=1 -artifact_prefix="$build/findings/$name/" "$work/$name" \
      >"$build/logs/$name.log" 2>&1; then
    local stats
    stats=$(grep -E '^#[0-9]+.*(DONE|pulse|NEW|REDUCE)' "$build/logs/$name.log" | tail -1 | awk '{print $1, $3, $4, $5, $6}')
    printf '%-12s ok      %s\n' "$name" "$stats"
  else
    printf '%-12s FAILED  see %s and %s\n' "$name" "$build/logs/$name.log" "$build/findings/$name"
    return 1
  fi
}
export -f run_one
export build seconds work
status=0
printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} bash -c 'run_one {}' | tee "$build/logs/summary.txt" || status=1
failed=$(grep -c ' FAILED ' "$build/logs/summary.txt" || true)
echo "fuzz: $(( ${#targets[@]} - failed )) passed, $failed failed"
[ "$failed" -eq 0 ] && [ $status -eq 0 ]
