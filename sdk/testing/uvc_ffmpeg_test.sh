#!/bin/sh
# FFmpeg's own V4L2 input captures from an emulated UVC camera's node as it does from uvcvideo: it selects the
# input (VIDIOC_G_INPUT, VIDIOC_S_INPUT, VIDIOC_ENUMINPUT), sets the frame rate (VIDIOC_S_PARM) and maps its
# buffers, and the frames it writes have the size asked for: Motion-JPEG at 1280 x 720 and YUYV at 640 x 480.
#   uvc_ffmpeg_test.sh BRIVO-EMUCAM OUT-FOLDER
set -u
emucam=$1 out=$2
rm -rf "$out" && mkdir -p "$out" || exit 1
fail=0

capture() {  # name, emulator options, ffmpeg input options, expected size
  name=$1 opts=$2 input=$3 size=$4
  # shellcheck disable=SC2086
  "$emucam" --uvc 1e4e0100 --uvc-mmap $opts -- ffmpeg -hide_banner -nostdin -loglevel error -f v4l2 $input \
    -i /dev/video0 -frames:v 5 -y "$out/$name-%d.png" >"$out/$name.log" 2>&1
  rc=$?
  n=$(ls "$out/$name"-*.png 2>/dev/null | wc -l)
  got=$(ffprobe -v error -select_streams v:0 -show_entries stream=width,height -of csv=s=x:p=0 "$out/$name-5.png" 2>/dev/null)
  if [ "$rc" -ne 0 ] || [ "$n" -ne 5 ] || [ "$got" != "$size" ]; then
    echo "$name: ffmpeg exited $rc with $n frames of ${got:-no size} (expected 5 of $size):"
    cat "$out/$name.log"
    fail=1
  else
    echo "$name: 5 frames of $got"
  fi
}

capture mjpeg "" "-input_format mjpeg -video_size 1280x720 -framerate 30 -channel 0" 1280x720
capture yuyv "--uvc-yuyv" "-input_format yuyv422 -video_size 640x480" 640x480
exit $fail
