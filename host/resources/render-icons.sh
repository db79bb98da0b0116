#!/usr/bin/env bash
# Renders the product logo (page/art/logo.svg) into the program's icon files.
# The results are committed; run this again only when the logo changes.
#   icons/icon-<n>.png   the six images of the program file's icon group
#   icons/icon.ico       those six as PNG entries, in the group's order
#   icons/32x32.png, icons/128x128.png, icons/128x128@2x.png, icons/icon.icns
#                        the packaging icons
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
KESTOVA_EXTRA="librsvg2-bin icoutils icnsutils" "$root/scripts/install-deps.sh" >/dev/null
logo="${1:-$root/page/art/logo.svg}"
out="$here/icons"
mkdir -p "$out"

render() { rsvg-convert --width "$1" --height "$1" --keep-aspect-ratio "$logo" -o "$2"; }

# The icon group's order: 32, 16, 24, 48, 64, 256.
group=()
for size in 32 16 24 48 64 256; do
  render "$size" "$out/icon-$size.png"
  group+=("$out/icon-$size.png")
done
args=()
for png in "${group[@]}"; do args+=(-r "$png"); done
icotool -c -o "$out/icon.ico" "${args[@]}"

cp "$out/icon-32.png" "$out/32x32.png"
render 128 "$out/128x128.png"
render 256 "$out/128x128@2x.png"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
for size in 16 32 48 128 256 512; do render "$size" "$tmp/$size.png"; done
png2icns "$out/icon.icns" "$tmp"/16.png "$tmp"/32.png "$tmp"/48.png "$tmp"/128.png "$tmp"/256.png "$tmp"/512.png >/dev/null
echo "render-icons: wrote $(ls "$out" | wc -l) files to host/resources/icons"
