#!/usr/bin/env bash
# Renders the page's pictures from their SVG sources in web/art into
# web/src/assets at the sizes the page shows them (twice their CSS size):
#   emblem.png               1360 x 352  (banner wordmark)
#   installation-badge.webp   288 x 288  (installation completion)
#   workshop-thanks.webp      672 x 504  (thanks and support section)
#   workshop-removed.webp    1040 x 780  (removal feedback)
# Needs rsvg-convert (librsvg2-bin), cwebp (webp), ImageMagick's convert and
# the DejaVu fonts that the wordmark's letters are set in (fonts-dejavu-core). The pictures are
# committed; the page's build does not run this script.
set -euo pipefail
web="$(cd "$(dirname "$0")/.." && pwd)"
art="$web/art"
out="$web/src/assets"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for tool in rsvg-convert cwebp convert; do
  command -v "$tool" >/dev/null || { echo "render-pictures: $tool is missing (apt-get install librsvg2-bin webp imagemagick)" >&2; exit 1; }
done

png() { # source width height target
  rsvg-convert --width "$2" --height "$3" --format png --output "$4" "$art/$1.svg"
}

webp() { # source width height
  png "$1" "$2" "$3" "$work/$1.png"
  cwebp -quiet -q 82 -m 6 -alpha_q 90 "$work/$1.png" -o "$out/$1.webp"
}

# The wordmark has few colours: a palette with per-entry transparency keeps
# its edges smooth at a third of the size.
png emblem 1360 352 "$work/emblem.png"
convert "$work/emblem.png" -strip -colors 255 -define png:compression-level=9 "$out/emblem.png"
webp installation-badge 288 288
webp workshop-thanks 672 504
webp workshop-removed 1040 780

for file in emblem.png installation-badge.webp workshop-thanks.webp workshop-removed.webp; do
  echo "$out/$file ($(stat -c %s "$out/$file") bytes)"
done
