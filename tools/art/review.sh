#!/usr/bin/env bash
# Review sheets for the interface art (not committed): renders the images into DIR, then
#   DIR/review-sheet.png   every image at 1x and 2x on a checkerboard, with its name and size
#   DIR/review-scenes.png  mock-ups of the screens that use them, with the game's texts in the
#                          game's font, at 2x; DIR/review-scenes-1x.png the same at 1x
# The mock-ups place every image at the size and position the scenes give it, so a label that
# does not fit or a colour that fights the background shows up here before it shows up in play.
#   bash tools/art/review.sh DIR
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
dir="${1:?usage: review.sh DIR}"
mkdir -p "$dir"
dir="$(cd "$dir" && pwd)"
bash "$here/build.sh" "$dir" >/dev/null

cat >"$dir/fonts.conf" <<CONF
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig><dir>$root/assets/fonts</dir><cachedir>$dir/fc-cache</cachedir></fontconfig>
CONF
export FONTCONFIG_FILE="$dir/fonts.conf"

# ---- sheet of every image -------------------------------------------------------------
tiles=()
for f in bg.jpg title.png inset.png frame.png optbg.png cluebg.png green_btn.png red_btn.png \
         coin.png coinup.png bomb.png fb.png back.png banner.png topbar.png ad.jpg; do
  base="${f%.*}"; ext="${f##*.}"
  for v in "$f" "$base@2x.$ext"; do
    # Transparent parts show as a grey checkerboard.
    convert -size "$(identify -format '%wx%h' "$dir/$v")" tile:pattern:checkerboard -level 0%,180% \
      "$dir/$v" -composite "$dir/tile-$v.png"
    tiles+=(-label "$v $(identify -format '%wx%h' "$dir/$v")" "$dir/tile-$v.png")
  done
done
montage "${tiles[@]}" -font "$root/assets/fonts/Impressed.ttf" -pointsize 16 -fill white \
  -tile 8x -geometry '+10+10' -background '#2a0d28' "$dir/review-sheet.png"
rm -f "$dir"/tile-*.png

# ---- scene mock-ups --------------------------------------------------------------------
# txt X Y SIZE TEXT [FACE] [ANCHOR]: a doubled label, dark shadow one point off under a face,
# placed by its centre like the game does.
txt() {
  local x="$1" y="$2" s="$3" t="$4" face="${5:-#FFFFFF}" anchor="${6:-middle}"
  local base; base="$(awk -v y="$y" -v s="$s" 'BEGIN { printf "%.1f", y + 0.36 * s }')"
  printf '<text x="%s" y="%s" font-size="%s" text-anchor="%s" fill="#2A0D28">%s</text>' \
    "$(awk -v x="$x" 'BEGIN { print x + 1 }')" "$(awk -v b="$base" 'BEGIN { print b + 1 }')" "$s" "$anchor" "$t"
  printf '<text x="%s" y="%s" font-size="%s" text-anchor="%s" fill="%s">%s</text>\n' "$x" "$base" "$s" "$anchor" "$face" "$t"
}
img() {  # name cx cy w h [opacity]
  local sfx="$SFX" n="$1"; local e=png
  case "$n" in bg|ad) e=jpg ;; esac
  awk -v n="$n$sfx.$e" -v cx="$2" -v cy="$3" -v w="$4" -v h="$5" -v o="${6:-1}" 'BEGIN {
    printf "<image href=\"%s\" x=\"%g\" y=\"%g\" width=\"%g\" height=\"%g\" opacity=\"%g\" preserveAspectRatio=\"none\"/>\n", n, cx-w/2, cy-h/2, w, h, o }'
}
level_view() {
  img bg 160 240 576 576
  img banner 160 465 384 50
  img topbar 160 18 390 46
  echo '<rect x="-32" y="429.5" width="384" height="1" fill="#000" opacity="0.6"/>'
  img coinup 260 18 22 26
  txt 295 24 18 120
  txt 160 24 22 "Bölüm 12"
  img back 30 18 38 27
  img bomb 291 80 44 44
  img fb 29 80 44 44
  local i=0 cx cy
  for p in "108 116 #BFE3FF" "212 116 #FFE0B3" "108 220 #D7F5C4" "212 220 #FFD0DA"; do
    read -r cx cy col <<<"$p"; i=$((i + 1))
    if [ $i -le 2 ]; then
      awk -v cx="$cx" -v cy="$cy" -v c="$col" 'BEGIN { printf "<rect x=\"%g\" y=\"%g\" width=\"96\" height=\"96\" fill=\"%s\"/><circle cx=\"%g\" cy=\"%g\" r=\"28\" fill=\"#F4A315\" stroke=\"#3A1338\" stroke-width=\"3\"/>\n", cx-48, cy-48, c, cx, cy }'
    else
      img title "$cx" "$cy" 96 96
      [ $i -eq 3 ] && txt "$cx" $((cy + 30)) 12 30 "#FFE34D"
    fi
    img frame "$cx" "$cy" 103 103 0.8
  done
  local k=0
  for ch in Ç A P R A Z; do
    local x; x=$(awk -v k=$k 'BEGIN { print 160 + (k - 2.5) * 28 }')
    img inset "$x" 300 26 32
    if [ $k -lt 3 ]; then
      printf '<text x="%s" y="%s" font-size="22" text-anchor="middle" fill="#000">%s</text>\n' "$x" "$(awk 'BEGIN { print 302 + 0.36 * 22 }')" "$ch"
    fi
    k=$((k + 1))
  done
  local r j
  for r in 0 1; do for j in 0 1 2 3 4 5 6; do
    local x y l; x=$((160 + (j - 3) * 40)); y=$((350 + r * 42))
    l=$(echo "R A Z E K U M L P T Ş İ O Y" | cut -d' ' -f$((r * 7 + j + 1)))
    printf '<rect x="%s" y="%s" width="36" height="38" fill="#FFF6E6" stroke="#3A1338"/>' $((x - 18)) $((y - 19))
    printf '<text x="%s" y="%s" font-size="29" text-anchor="middle" fill="#3A1338">%s</text>\n' "$x" $((y + 10)) "$l"
  done; done
  printf '<text x="8" y="%s" font-size="15" fill="#FFE34D">6 HARF, Ç İLE BAŞLIYOR</text>\n' "$(awk 'BEGIN { print 423 + 0.36 * 15 }')"
}
dim() { echo "<rect x=\"0\" y=\"0\" width=\"320\" height=\"480\" fill=\"#000\" opacity=\"$1\"/>"; }
frame_open() { echo '<svg xmlns="http://www.w3.org/2000/svg" width="320" height="480" viewBox="0 0 320 480"><g font-family="Cherry Bomb">'; }
frame_close() { echo '</g></svg>'; }

scene_level() { frame_open; level_view; frame_close; }
scene_title() {
  frame_open
  img bg 160 240 420 576
  img title 160 175 290 290
  img green_btn 160 335 200 56; txt 160 338 36 Oyna
  img red_btn 160 397 160 46; txt 160 400 30 "Mağaza"
  txt 160 458 18 "Ses: Açık"
  frame_close
}
scene_hints() {
  frame_open; level_view; dim 0.8
  img optbg 160 240 300 420
  txt 160 66 32 "Yardım Menüsü!"
  local y=122 row
  for row in "Yardım Göster:40" "Harf Bombala:30" "Harf Göster:20" "Cevabı Göster:90"; do
    img green_btn 160 $y 240 64
    txt 196 $y 22 "${row%%:*}" "#FFFFFF" end
    img coinup 214 $y 20 24
    txt 230 $y 18 "${row##*:}" "#FFFFFF" start
    y=$((y + 70))
  done
  img red_btn 160 $((y + 2)) 160 50; txt 160 $((y + 2)) 16 "İptal"
  frame_close
}
scene_tutorial() {
  frame_open; level_view; dim 0.85
  img cluebg 160 187 300 220
  txt 160 116 32 "Hoş geldin!"
  txt 160 160 20 "Bu oyunda hepsinin ortak"; txt 160 180 20 "noktası olan dört resim"; txt 160 200 20 "göreceksin..."
  img green_btn 160 254 160 40; txt 160 255 20 "Göster!"
  frame_close
}
scene_complete() {
  frame_open; level_view; dim 0.85
  img optbg 160 240 300 360
  txt 160 92 32 "Tebrikler!"
  local k=0 ch
  for ch in Ç A P R A Z; do txt "$(awk -v k=$k 'BEGIN { print 160 + (k - 2.5) * 19 }')" 134 32 "$ch" "#FF9A2E"; k=$((k + 1)); done
  local y=172 row
  for row in "Süre: |0:01:15" "Çevrilen: |2" "Gösterilen: |1" "Kaldırılan: |0" "Hatalı: |1"; do
    txt 160 $y 16 "${row%%|*}" "#FFFFFF" end; txt 200 $y 16 "${row##*|}" "#FFFFFF" start; y=$((y + 25))
  done
  txt 160 $((y + 3)) 20 "Puan: " "#FFFFFF" end; txt 200 $((y + 3)) 20 845 "#FFFFFF" start
  for k in 0 1 2 3 4; do img coin $((60 + k * 50)) 335 36 40; done
  img green_btn 160 385 200 50; txt 160 386 26 Devam
  frame_close
}
scene_shop() {
  frame_open; img bg 160 240 420 576; img title 160 175 290 290; dim 0.8
  img optbg 160 240 300 380 0.97
  txt 160 90 30 "Mağaza"
  img green_btn 160 220 160 36; txt 160 221 13 "150 -> Video İzle"
  img red_btn 160 260 100 36; txt 160 261 13 "İptal"
  frame_close
}
for SFX in "" "@2x"; do
  z=2; out="$dir/review-scenes.png"
  [ -z "$SFX" ] && { z=1; out="$dir/review-scenes-1x.png"; }
  shots=()
  for s in title level hints tutorial complete shop; do
    "scene_$s" >"$dir/mock-$s.svg"
    rsvg-convert -z "$z" "$dir/mock-$s.svg" -o "$dir/mock-$s.png"
    shots+=("$dir/mock-$s.png")
  done
  convert "$dir/ad$SFX.jpg" -resize "$((320 * z))x$((480 * z))!" "$dir/mock-ad.png"
  shots+=("$dir/mock-ad.png")
  montage "${shots[@]}" -tile 4x -geometry '+6+6' -background '#222' "$out"
done
echo "$dir/review-sheet.png $dir/review-scenes.png $dir/review-scenes-1x.png"
