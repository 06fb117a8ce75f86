#!/usr/bin/env bash
# Renders the desktop icons from the title art (tools/art/title.svg) into dist/icons/,
# one square PNG per size that desktops look for. Output is byte-for-byte repeatable.
#   bash tools/art/icons.sh [output-dir]     (default: dist/icons)
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
script=icons.sh
# shellcheck source=common.sh
source "$here/common.sh"
out="${1:-$root/dist/icons}"
mkdir -p "$out"

for size in 32 48 64 128 256 512; do
  render_png "$here/title.svg" "$out/vizbo-$size.png" "$size" "$size"
  echo "icons/vizbo-$size.png ${size}x${size}"
done
