#!/usr/bin/env bash
# The camera unplugged while it records, in the real program under Xvfb: the walk checks the program, this
# checks the recording it leaves: a file other programs read, with the frames recorded before the unplug.
#   unplug_walk.sh RUN_WALK HOME EMUCAM PRODUCT WALK SHOT
set -euo pipefail
run_walk="$1" home="$2" emucam="$3" product="$4" walk="$5" shot="$6"
rm -f "$shot"
log=$("$run_walk" "$home" "$emucam" --product "$product" -- "$walk" --unplug-walk --screenshot "$shot" --deadline 200)
echo "$log"
file=$(grep '^walk: unplugged recording ' <<<"$log" | sed 's/^walk: unplugged recording //')
[ -s "$file" ] || { echo "the recording '$file' is missing or empty"; exit 1; }
frames=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 "$file")
[ "$frames" -ge 5 ] || { echo "the recording holds $frames frames"; exit 1; }
[ -s "$shot" ] || { echo "missing the picture of the message"; exit 1; }
echo "unplug walk: recording of $frames frames closed, picture $shot"
