#!/usr/bin/env bash
# The network camera walk: a camera server on loopback named in the network library's camera list,
# glimora-walk under Xvfb on it, then the quick-saved still read back.
#   network_walk.sh RUN_WALK HOME CAMD WALK OUT SHOT
set -euo pipefail
run_walk="$1" home="$2" camd="$3" walk="$4" out="$5" shot="$6"
rm -rf "$out" "$shot" "${shot%.png}-fullscreen.png"
mkdir -p "$out"
: >"$out/camd.out"  # there before the server's shell opens it, for the first look below
"$camd" --protocol http --size 320x240 --fps 25 --still --seconds 300 >"$out/camd.out" 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true' EXIT
control=
for _ in $(seq 1 1200); do
  control=$(sed -n 's/^ready .*control=\([^ ]*\).*/\1/p' "$out/camd.out")
  [ -n "$control" ] && break
  kill -0 "$server" 2>/dev/null || { cat "$out/camd.out"; exit 1; }
  sleep 0.05
done
[ -n "$control" ] || { echo "the camera server did not start"; exit 1; }
printf '[Camd]\ncontrol = %s\n' "$control" >"$out/cameras.conf"
export BRINET_CONFIG="$out/cameras.conf"
log=$("$run_walk" "$home" "$walk" --network-walk "$out" --screenshot "$shot" --deadline 200)
echo "$log"
still=$(grep '^walk: network still saved ' <<<"$log" | sed 's/^walk: network still saved //')
[ -s "$still" ] || { echo "missing the network still '$still'"; exit 1; }
size=$(ffprobe -v error -show_entries stream=width,height -of csv=p=0 "$still")
[ "$size" = "320,240" ] || { echo "network still $size"; exit 1; }
grep -q '^walk: network still in a new window' <<<"$log" || { echo "no still window"; exit 1; }
[ -s "$shot" ] && [ -s "${shot%.png}-fullscreen.png" ] || { echo "missing a picture"; exit 1; }
echo "network walk: still $size quick-saved and opened, full screen and back, pictures $shot"
