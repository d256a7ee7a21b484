#!/usr/bin/env bash
# The main job: installs what is missing, builds the camera library and the demo,
# and runs it against the attached cameras, or against an emulated camera
# (product 0x6310 unless BRIVO_DEMO_PRODUCT says otherwise) when none is attached.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BRIVO_BUILD_DIR:-$top/build}/main"
"$top/scripts/install-deps.sh"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)" --target brivo brivo-demo brivo-emucam
set +e
"$build/bin/brivo-demo" "$@"
rc=$?
set -e
if [[ $rc -eq 3 ]]; then
  echo "no camera attached: running on an emulated camera"
  exec "$build/bin/brivo-emucam" --product "${BRIVO_DEMO_PRODUCT:-0x6310}" -- "$build/bin/brivo-demo" "$@"
fi
exit $rc
