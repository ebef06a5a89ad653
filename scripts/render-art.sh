#!/usr/bin/env bash
# Renders the vector artwork in web/art/ into the web client's brand files and
# icons and the desktop shell's icons. The results are committed; run this only
# after changing a drawing. Needs librsvg2-bin, imagemagick and icoutils.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
art="$root/web/art"
branding="$root/web/public/branding"
icons="$root/web/public/icons"
shell_icons="$root/shell/icons"

# Debian's real ImageMagick binary, even when something else sits first on PATH as "convert".
im="$(command -v convert-im6.q16 || command -v convert)"
for tool in rsvg-convert icotool "$im"; do
  command -v "$tool" >/dev/null || { echo "render-art: $tool is missing" >&2; exit 1; }
done

mkdir -p "$branding" "$icons" "$shell_icons/group"

# svg size out.png: an RGBA PNG of the drawing at size x size.
png() { rsvg-convert --width "$2" --height "$3" --format png "$art/$1" --output "$4"; }
# ImageMagick stamps dates into its PNGs; leave them out so a re-run changes no bytes.
im_png=(-define png:exclude-chunks=date,time +set date:create +set date:modify -strip)

# Brand files.
png mark.svg 256 256 "$branding/logo.png"
"$im" "$branding/logo.png" -strip -define webp:lossless=true -define webp:exact=true "$branding/logo.webp"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
png fade-arc.svg 1200 600 "$tmp/fade-arc.png"
"$im" "$tmp/fade-arc.png" -strip -quality 90 -define webp:alpha-quality=100 -define webp:method=6 "$branding/fade-arc.webp"

# Page and manifest icons.
png mark.svg 32 32 "$icons/favicon-32.png"
for size in 48 72 96 128 144 192 384 512; do
  png mark.svg "$size" "$size" "$icons/icon-$size.png"
done
# Maskable tiles are opaque, but the manifest's icons are all RGBA.
for size in 192 512; do
  png full-bleed.svg "$size" "$size" "$tmp/maskable.png"
  "$im" "$tmp/maskable.png" "${im_png[@]}" "PNG32:$icons/maskable-$size.png"
done
cp "$icons/icon-512.png" "$icons/screenshot-wide-base.png"
# Home-screen icon: full tile without alpha, the system rounds the corners itself.
png full-bleed.svg 180 180 "$tmp/apple.png"
"$im" "$tmp/apple.png" -background '#0d0a0b' -alpha remove -alpha off "${im_png[@]}" \
  -define png:color-type=2 "PNG24:$icons/apple-touch-icon.png"

# Desktop shell: window/package icons, the icon group and the .ico built from it.
png mark.svg 32 32 "$shell_icons/32x32.png"
png mark.svg 128 128 "$shell_icons/128x128.png"
png mark.svg 256 256 "$shell_icons/128x128@2x.png"
group=()
for size in 16 32 48 64 128; do
  png mark.svg "$size" "$size" "$shell_icons/group/icon-$size.png"
  group+=("$shell_icons/group/icon-$size.png")
done
icotool --create --output "$shell_icons/icon.ico" "${group[@]}"

echo "render-art: done"
