#!/bin/sh
# shellapp --snapshot FILE.png writes the key window once the application is done: a PNG of the
# phone screen (375 x 812 points at scale 3, so 1125 x 2436 pixels) showing the launch page. A file
# that cannot be written ends the program with status 1.
set -eu
shellapp="$1"; app="$2"; work="$3"
rm -rf "$work"; mkdir -p "$work"
"$shellapp" --app "$app" --data "$work/data" --exit-on-idle --timeout 30 --snapshot "$work/window.png" > /dev/null
signature=$(od -An -tx1 -N8 "$work/window.png" | tr -d ' \n')
[ "$signature" = "89504e470d0a1a0a" ] || { echo "not a PNG: $signature"; exit 1; }
# IHDR width and height, big-endian: 1125 = 4*256+101, 2436 = 9*256+132.
size=$(od -An -tu1 -j16 -N8 "$work/window.png" | tr -s ' ' | sed 's/^ //; s/ $//')
[ "$size" = "0 0 4 101 0 0 9 132" ] || { echo "unexpected size bytes: $size"; exit 1; }
# The launch page shows: its line of text near the top left (8 points in, at scale 3) on a white
# canvas, and nothing below it.
here=$(dirname "$0")
ink=$(python3 "$here/png_ink.py" "$work/window.png" 0 0 600 120)
[ "$ink" -gt 500 ] || { echo "the launch page's text is missing: $ink pixels of ink"; exit 1; }
below=$(python3 "$here/png_ink.py" "$work/window.png" 0 300 1125 2136)
[ "$below" = 0 ] || { echo "$below pixels of ink below the launch page's text"; exit 1; }
status=0
"$shellapp" --app "$app" --data "$work/data" --exit-on-idle --timeout 30 --snapshot "$work/missing/window.png" > /dev/null 2>&1 || status=$?
[ "$status" = 1 ] || { echo "an unwritable snapshot ended with status $status"; exit 1; }
echo "snapshot ok"
