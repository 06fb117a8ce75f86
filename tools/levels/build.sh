#!/usr/bin/env bash
# Regenerates the level table and every level photo from the pinned packages of
# tools/package-lock.json. `make content` runs this; a second run writes the same bytes.
set -euo pipefail
cd "$(dirname "$0")/.."

# The lock file pins cldr-annotations-full, cldr-annotations-derived-full, @twemoji/svg
# and @lobehub/fluent-emoji-3d.
npm ci --no-audit --no-fund --loglevel=error

node levels/source-pictures.js
node levels/gen-levels.js
node levels/render-photos.js
# A review sheet of the first levels; any range: node levels/contact-sheet.js FROM TO FILE
node levels/contact-sheet.js 1 40 out/contact-1-40.png
