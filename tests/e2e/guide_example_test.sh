#!/bin/sh
# The page author's guide walks through an example application: every file it shows must be the
# application's own, and running the application must print exactly the output the guide shows.
# The guide marks each of these with a line "<!-- example: NAME -->" before its fenced block.
#     guide_example_test.sh SHELLAPP GUIDE APP_FOLDER WORK_FOLDER
set -eu
shellapp="$1"; guide="$2"; app="$3"; work="$4"
rm -rf "$work"; mkdir -p "$work"

# The lines of the fenced block after the marker of NAME; nothing when the guide has no such block.
shown() {
  awk -v marker="<!-- example: $1 -->" '
    $0 == marker { state = 1; next }
    state == 1 && /^```/ { state = 2; next }
    state == 2 && /^```/ { exit }
    state == 2 { print }
  ' "$guide"
}

failed=0
for file in manifest.json index.html notes.js; do
  shown "$file" > "$work/shown-$file"
  if [ ! -s "$work/shown-$file" ]; then
    echo "the guide shows no $file"; failed=1
  elif ! diff -u "$work/shown-$file" "$app/$file"; then
    echo "the guide's $file differs from the application's (above)"; failed=1
  fi
done

shown output > "$work/expected.txt"
[ -s "$work/expected.txt" ] || { echo "the guide shows no output"; exit 1; }
status=0
"$shellapp" --app "$app" --data "$work/data" --exit-on-idle --timeout 30 > "$work/stdout.txt" || status=$?
[ "$status" = 0 ] || { echo "shellapp ended with status $status"; cat "$work/stdout.txt"; exit 1; }
if ! diff -u "$work/expected.txt" "$work/stdout.txt"; then
  echo "the example printed other lines than the guide shows (above)"; failed=1
fi
[ "$failed" = 0 ] && echo "the guide's example is the application and prints what the guide shows"
exit "$failed"
