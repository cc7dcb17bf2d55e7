#!/usr/bin/env bash
# The icon files are what resources/make_icon.py draws from its description, and the scalable
# picture shows what the pixel sizes show. Usage: icon_test.sh SOURCE_DIR WORK_DIR
set -uo pipefail
source "$(dirname "$0")/checks.sh"

source_dir=$1 work=$2
require_tools python3 rsvg-convert compare identify
rm -rf "$work"
mkdir -p "$work"
resources=$source_dir/resources

python3 "$resources/make_icon.py" --check ||
  fail "the icon files differ from the description: run resources/make_icon.py"

svg=$resources/icons/tracert-location.svg
for size in 16 22 24 32 48 64 128 256; do
  png=$resources/icons/tracert-location-$size.png
  [[ $size == 32 ]] && png=$resources/tracert-location.png
  actual=$(identify -format '%wx%h' "$png" 2>/dev/null)
  if [[ $actual != "${size}x${size}" ]]; then
    fail "$(basename "$png") is ${actual:-unreadable}, not ${size}x${size}"
    continue
  fi
  # The 32 x 32 picture is drawn in whole cells, so it is held to a looser measure than the
  # smooth sizes; a shape missing or misplaced in either gives several times these values.
  limit=0.035
  [[ $size == 32 ]] && limit=0.05
  rsvg-convert -w "$size" -h "$size" "$svg" -o "$work/svg-$size.png" || {
    fail "rsvg-convert cannot draw the scalable icon"
    continue
  }
  rmse=$(compare -metric RMSE "$work/svg-$size.png" "$png" null: 2>&1 | sed -n 's/.*(\(.*\)).*/\1/p')
  if [[ -z $rmse ]] || ! awk -v d="$rmse" -v l="$limit" 'BEGIN { exit !(d <= l) }'; then
    fail "at ${size}x${size} the scalable icon and the picture differ by ${rmse:-?} (at most $limit)"
  else
    echo "ok: ${size}x${size} differs from the scalable icon by $rmse"
  fi
done

finish "all icon checks passed"
