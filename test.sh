#!/usr/bin/env bash
# Installs what is missing, checks the include layers (tools/include_cycles.py: the largest
# include cycle by translation unit, at most 16 units), builds the engine and its tests with
# AddressSanitizer and UndefinedBehaviorSanitizer (every warning an error), runs every test,
# then builds the fuzz targets with clang and runs each for a few seconds.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
tools/include_cycles.py --max 16
build=build/test
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug -DKELVO_SANITIZE=ON -DKELVO_TESTS=ON -DKELVO_WERROR=ON >/dev/null
cmake --build "$build" -j"$(nproc)"
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
# The leak check is on: the test binaries and the engine they start keep their shared
# libraries loaded (tests/keep), so only the engine's own leaks show. It stops the process's
# threads the way a debugger does; where the container forbids that, LeakSanitizer fails at
# every exit, and the tests (and the fuzz targets) then run without it.
asan_options=abort_on_error=1
if ! ASAN_OPTIONS=detect_leaks=1 "$build/test_foundation_crc" >"$build/leak-probe.log" 2>&1 &&
    grep -q "LeakSanitizer has encountered a fatal error" "$build/leak-probe.log"; then
  echo "test.sh: LeakSanitizer cannot run here (no ptrace access); the leak check is off" >&2
  asan_options=detect_leaks=0:abort_on_error=1
fi
export ASAN_OPTIONS=$asan_options UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# Each test binary runs whole (its tests one after another in one process).
(cd "$build" && ctest --output-on-failure -j"$(nproc)" --timeout 600)
# Every fuzz target for a few seconds from its seeds (scripts/fuzz.sh 600 runs them longer).
KELVO_WERROR=ON KELVO_ASAN_OPTIONS=$asan_options KELVO_FUZZ_WORK=build/fuzz/quick KELVO_FUZZ_JOBS=$(( $(nproc) > 4 ? $(nproc) - 2 : $(nproc) )) scripts/fuzz.sh 3
