#!/usr/bin/env bash
# Runs glimora-walk under Xvfb with a fresh home folder: run_walk.sh HOME_DIR WALK ARGS...
set -euo pipefail
home="$1"
shift
rm -rf "$home"
mkdir -p "$home/runtime"
chmod 700 "$home/runtime"
export HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache" \
  XDG_RUNTIME_DIR="$home/runtime" QT_QPA_PLATFORM=xcb
exec xvfb-run -a -s "-screen 0 1280x860x24" "$@"
