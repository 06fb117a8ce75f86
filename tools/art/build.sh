#!/usr/bin/env bash
# Renders the interface art from the SVG sources beside this script into assets/images/,
# each at its drawn size (1x) and at twice that ("@2x"), in the game's own font.
#   bash tools/art/build.sh [output-dir]     (default: assets/images)
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
script=build.sh
# shellcheck source=common.sh
source "$here/common.sh"
out="${1:-$root/assets/images}"
mkdir -p "$out"

# name  extension  width  height   (the size in points at which the game draws it, largest use)
images=(
  "bg        jpg  576 576"
  "title     png  290 290"
  "inset     png   26  32"
  "frame     png  103 103"
  "optbg     png  300 420"
  "cluebg    png  300 220"
  "green_btn png  240  64"
  "red_btn   png  160  50"
  "coin      png   36  40"
  "coinup    png   22  26"
  "bomb      png   44  44"
  "fb        png   44  44"
  "back      png   38  27"
  "banner    png  384  50"
  "topbar    png  390  46"
  "ad        jpg  320 480"
)

render() {  # svg  target  width  height  extension
  local svg="$1" target="$2" w="$3" h="$4" ext="$5"
  if [ "$ext" = png ]; then
    render_png "$svg" "$target" "$w" "$h"
  else
    rsvg-convert -f png -w "$w" -h "$h" -b '#000000' "$svg" -o "$work/r.png"
    convert "$work/r.png" -strip -alpha remove -sampling-factor 4:2:0 -quality 90 "$target"
  fi
}

for row in "${images[@]}"; do
  read -r name ext w h <<<"$row"
  svg="$here/$name.svg"
  [ -f "$svg" ] || { echo "build.sh: missing $svg" >&2; exit 1; }
  render "$svg" "$out/$name.$ext" "$w" "$h" "$ext"
  render "$svg" "$out/$name@2x.$ext" $((w * 2)) $((h * 2)) "$ext"
  echo "images/$name.$ext ${w}x${h} and @2x $((w * 2))x$((h * 2))"
done
