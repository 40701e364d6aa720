#!/bin/sh
# The weex page of zyl_component shows the view of its typed-script component: once the page is
# done, shellapp --snapshot draws the window (scale 3) and the badge must be there, red (its colour
# after the update), 120 x 200 points at 20 points from the page's left edge, and nowhere else.
set -eu
shellapp="$1"; app="$2"; modules="$3"; work="$4"
rm -rf "$work"; mkdir -p "$work"
"$shellapp" --app "$app" --data "$work/data" --modules "$modules" --exit-on-idle --timeout 30 \
  --snapshot "$work/window.png" > "$work/out.txt"
here=$(dirname "$0")
area=$((360 * 600))
red=$(python3 "$here/png_ink.py" "$work/window.png" 0 0 1125 2436 ff0000)
[ "$red" = "$area" ] || { echo "$red red pixels in the window, not $area"; exit 1; }
columns=$(python3 "$here/png_ink.py" "$work/window.png" 60 0 360 2436 ff0000)
[ "$columns" = "$area" ] || { echo "$columns red pixels between x 60 and 420, not $area"; exit 1; }
blue=$(python3 "$here/png_ink.py" "$work/window.png" 0 0 1125 2436 0000ff)
[ "$blue" = 0 ] || { echo "$blue pixels still show the colour before the update"; exit 1; }
echo "component snapshot ok"
