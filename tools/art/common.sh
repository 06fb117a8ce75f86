# Shared by the art scripts (sourced, not run): the folders, the tools they need, a scratch
# folder, and a private fontconfig with the game's own font, so the output does not depend
# on the fonts installed on the machine and is byte-for-byte repeatable.
# Needs: $here (this folder) set by the caller, and `script` naming it in messages.
root="$(cd "$here/../.." && pwd)"

for tool in rsvg-convert convert; do
  command -v "$tool" >/dev/null || { echo "$script: $tool is missing (scripts/install-deps --content)" >&2; exit 1; }
done

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cat >"$work/fonts.conf" <<CONF
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig><dir>$root/assets/fonts</dir><cachedir>$work/fc-cache</cachedir></fontconfig>
CONF
export FONTCONFIG_FILE="$work/fonts.conf"
# Keep cairo/pango output free of anything that varies between runs.
export SOURCE_DATE_EPOCH=0

# A PNG of the SVG at the given size, re-encoded without time chunks.
render_png() {  # svg  target  width  height
  rsvg-convert -f png -w "$3" -h "$4" "$1" -o "$work/r.png"
  convert "$work/r.png" -strip -define png:exclude-chunks=date,time "PNG32:$2"
}
