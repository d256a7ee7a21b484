#!/bin/sh
# Streams for a while under brivo-emucam and checks that the emulator's
# resident memory stays flat: every URB the program submits and reaps must be
# released on the emulator's side.
#   emucam_memory_test.sh BRIVO-EMUCAM BRIVO-DEMO LOG [SECONDS]
set -u
emucam=$1 demo=$2 log=$3 seconds=${4:-60}
warmup=${WARMUP:-10}          # seconds of streaming before the baseline: buffers and pools settle
limit_kb=32768     # growth allowed after it (a leak of every URB grows by tens of MB a second)

"$emucam" --product 0x6310 -- "$demo" --seconds "$seconds" --frames 0 >"$log" 2>&1 &
pid=$!
rss() { awk '/^VmRSS:/ { print $2 }' "/proc/$pid/status" 2>/dev/null; }

# The demo says when it streams; the baseline is taken a while after that.
n=0
until grep -q '^streaming' "$log"; do
  if ! kill -0 "$pid" 2>/dev/null || [ $n -ge 1200 ]; then
    echo "the demo never started streaming:"; cat "$log"; kill "$pid" 2>/dev/null; exit 1
  fi
  n=$((n + 1)); sleep 0.1
done
sleep "$warmup"
base=$(rss)
peak=$base
while kill -0 "$pid" 2>/dev/null; do
  now=$(rss)
  [ -n "$now" ] && [ "$now" -gt "$peak" ] && peak=$now
  sleep 1
done
wait "$pid"
status=$?
cat "$log"
echo "emulator resident memory: ${base} kB after ${warmup} s of streaming, peak ${peak} kB after"
[ "$status" -eq 0 ] || { echo "brivo-emucam ended with $status"; exit 1; }
[ -n "$base" ] || { echo "no memory sample of the emulator"; exit 1; }
frames=$(sed -n 's/^pulled \([0-9]*\) frames.*/\1/p' "$log")
[ "${frames:-0}" -ge 30 ] || { echo "too few frames streamed (${frames:-0})"; exit 1; }
if [ $((peak - base)) -gt $limit_kb ]; then
  echo "the emulator's memory grew by $((peak - base)) kB while streaming"; exit 1
fi
echo "flat: grew by $((peak - base)) kB"
