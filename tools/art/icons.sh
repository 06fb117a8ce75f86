#!/usr/bin/env bash
# Renders the desktop icons from the title art (tools/art/title.svg) into dist/icons/,
# one square PNG per size that desktops look for. Output is byte-for-byte repeatable.
#   bash tools/art/icons.sh [output-dir]     (default: dist/icons)
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
out="${1:-$root/dist/icons}"
mkdir -p "$out"

for tool in rsvg-convert convert; do
  command -v "$tool" >/dev/null || { echo "icons.sh: $tool is missing (scripts/install-deps --content)" >&2; exit 1; }
done

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cat >"$work/fonts.conf" <<CONF
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig><dir>$root/assets/fonts</dir><cachedir>$work/fc-cache</cachedir></fontconfig>
CONF
export FONTCONFIG_FILE="$work/fonts.conf"
export SOURCE_DATE_EPOCH=0

for size in 32 48 64 128 256 512; do
  rsvg-convert -f png -w "$size" -h "$size" "$here/title.svg" -o "$work/r.png"
  convert "$work/r.png" -strip -define png:exclude-chunks=date,time "PNG32:$out/vizbo-$size.png"
  echo "icons/vizbo-$size.png ${size}x${size}"
done
