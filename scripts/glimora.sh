#!/usr/bin/env bash
# Builds the analysis application Glimora beside the camera library and the network-camera library and
# starts it (arguments go to the program). When no camera of the catalogue is on the USB bus it starts the
# program under brivo-emucam with an emulated camera (product 0x6310 unless BRIVO_DEMO_PRODUCT says
# otherwise); on a machine without a display it says so and runs it under Xvfb (with GLIMORA_SCREENSHOT=FILE.png
# it runs the test build's glimora-walk instead, which saves a picture of the screen and ends; the program
# itself has no such switch).
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BRIVO_BUILD_DIR:-$top/build}/main"
"$top/scripts/install-deps.sh"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
targets=(brivo brinet Glimora glimora_i18n brivo-emucam)
[[ -n "${GLIMORA_SCREENSHOT:-}" ]] && targets+=(glimora-walk)
cmake --build "$build" -j "$(nproc)" --target "${targets[@]}"

# The catalogue's cameras carry vendor id 0x0547.
camera_attached() {
  local v
  for v in /sys/bus/usb/devices/*/idVendor; do
    [[ -r "$v" && "$(cat "$v")" == "0547" ]] && return 0
  done
  return 1
}

cmd=("$build/bin/Glimora" "$@")
if [[ -n "${GLIMORA_SCREENSHOT:-}" ]]; then
  cmd=("$build/bin/glimora-walk" --screenshot "$GLIMORA_SCREENSHOT" "$@")
fi
if ! camera_attached; then
  product="${BRIVO_DEMO_PRODUCT:-0x6310}"
  echo "no camera attached: starting Glimora with an emulated camera (product $product)"
  cmd=("$build/bin/brivo-emucam" --product "$product" -- "${cmd[@]}")
fi
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  echo "no display: running Glimora under Xvfb, where it cannot be seen (GLIMORA_SCREENSHOT=FILE.png takes a picture)"
  cmd=(xvfb-run -a -s "-screen 0 1280x860x24" "${cmd[@]}")
fi
exec "${cmd[@]}"
