#!/usr/bin/env bash
# Installs what is missing, builds the engine and the sample game, and starts the engine on the
# sample game. Arguments are passed on; with none it starts the sample map.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
build=build/run
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELVO_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target kelvo make-sample-game
"$build/make-sample-game" "$build/game" --demo "$build/kelvo"
cd "$build/game"
if [ $# -eq 0 ]; then
  set -- +map start
fi
exec ../kelvo "$@"
