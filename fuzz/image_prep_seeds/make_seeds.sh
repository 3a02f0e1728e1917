#!/usr/bin/env bash
# Makes the small seed images of fuzz_image_prep (ImageMagick and libtiff-tools); run once by hand, the results are committed.
set -euo pipefail
cd "$(dirname "$0")"
convert=/usr/bin/convert
font=/usr/share/fonts/truetype/wqy/wqy-microhei.ttc
"$convert" -font "$font" -pointsize 10 label:"Ab" -depth 8 seed.png
"$convert" seed.png seed.gif
"$convert" seed.png -quality 50 seed.jpg
"$convert" seed.png -monochrome BMP3:seed1.bmp
"$convert" seed.png -type TrueColor BMP3:seed24.bmp
"$convert" seed.png -compress lzw seed.tif
"$convert" seed.png -flip -compress none seed2.tif
tiffcp seed.tif seed2.tif pages.tif
rm -f seed2.tif
cp pages.tif pages2.tif
# The fuzz target reads its first byte as the recipe (byte % 5) and the page ((byte / 5) % 3), the
# image after it: each seed gets a byte of its own, so that every recipe and page is reached.
prefix() { { printf "\\$(printf '%03o' "$2")"; cat "$1"; } > "$1.new" && mv "$1.new" "$1"; }
prefix seed.png 0; prefix seed.gif 1; prefix seed.jpg 2; prefix seed1.bmp 3; prefix seed24.bmp 4
prefix seed.tif 0; prefix pages.tif 5; prefix pages2.tif 10
# A GIF whose second frame, larger than the target's pixel limit, follows an extension with an
# empty first sub-block, past which the GIF decoder reads on (recipe byte 1 first).
printf '\001GIF89a\001\000\001\000\200\000\000\000\000\000\377\377\377' > hidden_frame.gif
printf ',\000\000\000\000\002\000\002\000\000\002\003\004\101\020\000' >> hidden_frame.gif
printf '!\376\000\001\252\000,\000\000\000\000\350\003\350\003\000\002\001\004\000;' >> hidden_frame.gif
# png_oversized_chunk.png is kept as the fuzzer found it: a chunk after the image data claims
# more than a gigabyte.
