#!/usr/bin/env bash
# Writes the image fixtures, then walks the program over them under Xvfb:
#   run_image_walk.sh HOME_DIR WALK PREFIX
set -euo pipefail
home="$1"
walk="$2"
prefix="$3"
here="$(cd "$(dirname "$0")" && pwd)"
rm -rf "$home"
mkdir -p "$home"
QT_QPA_PLATFORM=offscreen "$walk" --make-fixtures "$home/images"
exec "$here/run_walk.sh" "$home/walk" "$walk" --image-walk "$prefix" --deadline 90 \
  "$home/images/a.png" "$home/images/b.tif" "$home/images/c.jpg" "$home/images/d.bmp" "$home/images/e.fits" \
  "$home/images/f.ser"
