#!/usr/bin/env bash
# The main job: installs what is missing, builds the camera library and the demo,
# and runs it.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BRIVO_BUILD_DIR:-$top/build}/main"
"$top/scripts/install-deps.sh"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)" --target brivo brivo-demo
"$build/bin/brivo-demo" "$@"
