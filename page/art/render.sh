#!/usr/bin/env bash
# Renders every image the page build carries from logo.svg. The rendered files
# are committed, so an ordinary build never needs these tools; run this only
# after changing the artwork:  page/art/render.sh
#
#   logo       the round badge on its own, transparent corners (header logo,
#              favicon)
#   tile       the badge at 80 % on a full-bleed amber square; the badge stays
#              inside the central 80 % circle that maskable icons keep
#   rounded    the badge on a rounded amber square (stand-alone app icons)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
public="$root/page/public"

# The tools come from Debian, installed here only when missing.
KESTOVA_EXTRA="librsvg2-bin icoutils optipng" "$root/scripts/install-deps.sh" >/dev/null

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# librsvg loads a referenced image only from the referring file's folder or
# below, so the wrappers sit next to a copy of the artwork.
cp "$here/logo.svg" "$here/small.css" "$work/"

backdrop() { # $1 name, $2 corner radius (of 100), $3 inset of the badge (of 100)
  local size=$((100 - 2 * $3))
  cat > "$work/$1.svg" <<EOF
<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 100 100" width="512" height="512">
  <defs>
    <linearGradient id="amber" x1="0" y1="0" x2="1" y2="1">
      <stop offset="0" stop-color="#fbbf24"/>
      <stop offset="1" stop-color="#f59e0b"/>
    </linearGradient>
  </defs>
  <rect width="100" height="100" rx="$2" fill="url(#amber)"/>
  <image href="logo.svg" x="$3" y="$3" width="$size" height="$size"/>
</svg>
EOF
}
backdrop tile 0 10
backdrop rounded 22 7

render() { # $1 source svg, $2 size, $3 output, [$4 style sheet]
  local style=()
  [ -n "${4:-}" ] && style=(--stylesheet "$work/$4")
  rsvg-convert "${style[@]}" --width "$2" --height "$2" --keep-aspect-ratio \
    "$work/$1" --output "$3"
}

# Every image is 8-bit RGBA, as the host's file set declares them. librsvg
# writes the opaque tiles as RGB, so rgba.mjs widens those first; optipng then
# only recompresses (no palette, grey or bit-depth reduction).
lean() {
  node "$here/rgba.mjs" "$1"
  optipng -quiet -o7 -nx -strip all "$1"
}

mkdir -p "$public/assets/icons" "$public/icons" "$root/page/src/assets"
icons="$public/assets/icons"

render logo.svg 660 "$icons/logo.png"
lean "$icons/logo.png"
cp "$icons/logo.png" "$icons/icon.png"

render tile.svg 660 "$icons/icon-original.png"
lean "$icons/icon-original.png"
for size in 72 96 128 144 152 192 384 512; do
  render tile.svg "$size" "$icons/icon-$size.png"
  lean "$icons/icon-$size.png"
done
cp "$icons/icon-192.png" "$root/page/src/assets/icon-192.png"

for size in 192 512; do
  render rounded.svg "$size" "$public/icons/icon-$size.png"
  lean "$public/icons/icon-$size.png"
done

# The shortcut icon holds 32-bit images (icotool keeps RGBA input as 32-bit
# bitmaps), the small ones drawn with thicker outlines, in the order
# 48, 32, 16, 256; the 256 one is stored as PNG, as icon files allow.
render logo.svg 48 "$work/fav-48.png" small.css
render logo.svg 32 "$work/fav-32.png" small.css
render logo.svg 16 "$work/fav-16.png" small.css
render logo.svg 256 "$work/fav-256.png"
lean "$work/fav-256.png"
icotool --create --output "$public/favicon.ico" \
  "$work/fav-48.png" "$work/fav-32.png" "$work/fav-16.png" --raw="$work/fav-256.png"

echo "render: wrote $(find "$public/assets/icons" "$public/icons" "$public/favicon.ico" -type f | wc -l) public images and page/src/assets/icon-192.png"
