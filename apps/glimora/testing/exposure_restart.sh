#!/usr/bin/env bash
# The emulated camera's exposure across a restart of the real program under Xvfb: one run sets it in the
# capture panel and ends, the next, with the same home folder, must show it again.
#   exposure_restart.sh RUN_WALK HOME EMUCAM PRODUCT WALK
set -euo pipefail
run_walk="$1" home="$2" emucam="$3" product="$4" walk="$5"
first=$("$run_walk" "$home" "$emucam" --product "$product" -- "$walk" --exposure-walk set --deadline 120)
echo "$first"
read -r time gain < <(grep '^walk: exposure set ' <<<"$first" | awk '{print $4, $5}')
[ -n "$time" ] || { echo "no exposure set"; exit 1; }
# The same home folder again: run_walk.sh starts from a fresh one, so the second run is made here.
export HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache" \
  XDG_RUNTIME_DIR="$home/runtime" QT_QPA_PLATFORM=xcb
xvfb-run -a -s "-screen 0 1280x860x24" "$emucam" --product "$product" -- "$walk" --exposure-walk "check:$time:$gain" \
  --deadline 120
