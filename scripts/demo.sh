#!/usr/bin/env bash
# The main job: installs what is missing, builds the camera library and the demo,
# and runs it against the attached cameras, or against an emulated camera
# (product 0x6310 unless BRIVO_DEMO_PRODUCT says otherwise) when none is attached.
# The demo streams the first camera for a few seconds and writes some frames as
# PNG files into build/demo-frames (BRIVO_DEMO_OUT chooses another folder).
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BRIVO_BUILD_DIR:-$top/build}/main"
"$top/scripts/install-deps.sh"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)" --target brivo brivo-demo brivo-emucam
out="${BRIVO_DEMO_OUT:-${BRIVO_BUILD_DIR:-$top/build}/demo-frames}"
set +e
"$build/bin/brivo-demo" --out "$out" "$@"
rc=$?
set -e
if [[ $rc -eq 3 ]]; then
  echo "no camera attached: running on an emulated camera"
  exec "$build/bin/brivo-emucam" --product "${BRIVO_DEMO_PRODUCT:-0x6310}" -- "$build/bin/brivo-demo" --out "$out" "$@"
fi
exit $rc
