#!/usr/bin/env bash
# Installs what is missing, checks the include layers (tools/include_cycles.py: the largest
# include cycle by translation unit), builds the engine and its tests with AddressSanitizer and
# UndefinedBehaviorSanitizer (every warning an error), runs every test, then builds the fuzz
# targets with clang and runs each for a few seconds.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
tools/include_cycles.py
build=build/test
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug -DKELVO_SANITIZE=ON -DKELVO_TESTS=ON -DKELVO_WERROR=ON >/dev/null
cmake --build "$build" -j"$(nproc)"
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# Each test binary runs whole (its tests one after another in one process).
(cd "$build" && ctest --output-on-failure -j"$(nproc)" --timeout 600)
# Every fuzz target for a few seconds from its seeds (scripts/fuzz.sh 600 runs them longer).
KELVO_WERROR=ON KELVO_FUZZ_WORK=build/fuzz/quick KELVO_FUZZ_JOBS=$(( $(nproc) > 4 ? $(nproc) - 2 : $(nproc) )) scripts/fuzz.sh 3
