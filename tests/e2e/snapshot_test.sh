#!/bin/sh
# shellapp --snapshot FILE.png writes the key window once the application is done: a PNG of the
# phone screen (375 x 812 points at scale 3, so 1125 x 2436 pixels). The demo application leaves
# its styled page with its drawing view over it: the card of 327 x 220 points at 24, 430 (its
# styles say "px", which are points), white text on it, the page's own text above it, and nothing
# of the second window it opened and closed. A file that cannot be written ends the program with
# status 1.
set -eu
shellapp="$1"; app="$2"; work="$3"
rm -rf "$work"; mkdir -p "$work"
"$shellapp" --app "$app" --data "$work/data" --exit-on-idle --timeout 30 --snapshot "$work/window.png" > /dev/null
signature=$(od -An -tx1 -N8 "$work/window.png" | tr -d ' \n')
[ "$signature" = "89504e470d0a1a0a" ] || { echo "not a PNG: $signature"; exit 1; }
# IHDR width and height, big-endian: 1125 = 4*256+101, 2436 = 9*256+132.
size=$(od -An -tu1 -j16 -N8 "$work/window.png" | tr -s ' ' | sed 's/^ //; s/ $//')
[ "$size" = "0 0 4 101 0 0 9 132" ] || { echo "unexpected size bytes: $size"; exit 1; }
here=$(dirname "$0")
# One count a line: the card's colour in its place (72, 1290, 981 x 660 pixels) and everywhere, the
# white of its text in its place, the page's text colour above it, the page's background below it,
# and the second window's colour anywhere.
set -- $(python3 "$here/png_ink.py" "$work/window.png" 72 1290 981 660 2a6f97 -- 0 0 1125 2436 2a6f97 \
  -- 72 1290 981 660 ffffff -- 0 0 1125 1290 1d3557 -- 0 1950 1125 486 f4f1ea -- 0 0 1125 2436 ffcc00)
card=$1; everywhere=$2; text=$3; page=$4; below=$5; second=$6
[ "$card" = "$everywhere" ] || { echo "$((everywhere - card)) pixels of the card's colour outside its place"; exit 1; }
# Most of it: the text and the rounded corners take the rest.
[ "$card" -gt $((981 * 660 * 9 / 10)) ] || { echo "the drawing view covers only $card pixels of its place"; exit 1; }
[ "$text" -gt 10000 ] || { echo "the drawing view's text is missing: $text white pixels"; exit 1; }
[ "$page" -gt 10000 ] || { echo "the page's text is missing: $page pixels of its colour"; exit 1; }
[ "$below" = $((1125 * 486)) ] || { echo "below the card, only $below pixels show the page's background"; exit 1; }
[ "$second" = 0 ] || { echo "$second pixels of the closed second window"; exit 1; }
status=0
"$shellapp" --app "$app" --data "$work/data" --exit-on-idle --timeout 30 --snapshot "$work/missing/window.png" > /dev/null 2>&1 || status=$?
[ "$status" = 1 ] || { echo "an unwritable snapshot ended with status $status"; exit 1; }
echo "snapshot ok"
