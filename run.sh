#!/usr/bin/env bash
# Installs what is missing, builds the engine and the sample game, and starts the engine on the
# sample game. Arguments are passed on; with none it starts the sample map.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
build=build/run
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELVO_TESTS=OFF >/dev/null
# The sample game, with its demo recorded by the engine, in "$build/sample-game".
cmake --build "$build" -j"$(nproc)" --target kelvo make-sample-game sample_game
cd "$build/sample-game"
if [ $# -eq 0 ]; then
  set -- +map start
fi
exec ../kelvo "$@"
