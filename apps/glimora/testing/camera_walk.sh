#!/usr/bin/env bash
# The camera walk end to end: glimora-walk under Xvfb with an emulated camera on the bus, then the files it
# wrote checked: the timed capture's images, the time-lapse AVI and the recording read by ffprobe.
#   camera_walk.sh RUN_WALK HOME EMUCAM PRODUCT WALK OUT SHOT
set -euo pipefail
run_walk="$1" home="$2" emucam="$3" product="$4" walk="$5" out="$6" shot="$7"
rm -rf "$out" "$shot" "${shot%.png}-region.png" "${shot%.png}-wizard.png" "${shot%.png}-sequencer.png" \
  "${shot%.png}-thumbnails.png"
mkdir -p "$out"
log=$("$run_walk" "$home" "$emucam" --product "$product" -- "$walk" --camera-walk "$out" --screenshot "$shot" \
  --deadline 300)
echo "$log"
frames() {
  ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 "$1"
}
saved=$(grep '^walk: saved ' <<<"$log" | cut -d' ' -f3- || true)
count=$(grep -c . <<<"$saved" || true)
[ "$count" -eq 3 ] || { echo "expected 3 saved images, got $count"; exit 1; }
while IFS= read -r f; do
  [ -s "$f" ] || { echo "missing image $f"; exit 1; }
done <<<"$saved"
[ "$(frames "$out/timelapse.avi")" = 5 ] || { echo "time-lapse: $(frames "$out/timelapse.avi") frames"; exit 1; }
[ "$(frames "$out/record.avi")" = 12 ] || { echo "recording: $(frames "$out/record.avi") frames"; exit 1; }
still=$(grep '^walk: still ' <<<"$log" | sed 's/.* saved //')
[ -s "$still" ] || { echo "missing still image '$still'"; exit 1; }
for n in 0001 0002; do
  [ "$(frames "$out/batch-$n.avi")" = 6 ] || { echo "batch $n: $(frames "$out/batch-$n.avi") frames"; exit 1; }
done
[ -s "$shot" ]
[ -s "${shot%.png}-region.png" ] || { echo "missing the region picture"; exit 1; }
[ -s "${shot%.png}-wizard.png" ] || { echo "missing the wizard picture"; exit 1; }
[ -s "${shot%.png}-sequencer.png" ] || { echo "missing the sequencer picture"; exit 1; }
[ -s "${shot%.png}-thumbnails.png" ] || { echo "missing the thumbnails picture"; exit 1; }
echo "camera walk: 3 images, time-lapse 5 frames, recording 12 frames, a still, a batch of 2, picture $shot"
