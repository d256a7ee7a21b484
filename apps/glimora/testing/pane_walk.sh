#!/usr/bin/env bash
# The pane walk twice in one home folder, as a user starts the program a second time:
#   pane_walk.sh HOME_DIR WALK PREFIX
set -euo pipefail
home="$1"
walk="$2"
prefix="$3"
rm -rf "$home"
mkdir -p "$home/runtime"
chmod 700 "$home/runtime"
export HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache" \
  XDG_RUNTIME_DIR="$home/runtime" QT_QPA_PLATFORM=xcb
xvfb-run -a -s "-screen 0 1280x860x24" "$walk" --pane-walk "$prefix" --deadline 200
exec xvfb-run -a -s "-screen 0 1280x860x24" "$walk" --pane-walk "$prefix" --second --deadline 100
